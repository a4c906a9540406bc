// Install mode on Windows: while another process keeps a file of the install folder open, or the
// launcher still runs, replacing it fails and the retry loop waits until it can go on. Meanwhile
// the old file stays whole and the package, held open by the updater, cannot be replaced.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <optional>
#include <thread>

#include "platform/process_start.hpp"
#include "test_package.hpp"
#include "updater/run_updater.hpp"
#include "updater/system.hpp"
#include "windows_test_support.hpp"

namespace updater {
namespace {

namespace fs = std::filesystem;
using namespace windows_testing;

bool log_holds(const fs::path& log, const std::string& start) {
  for (const std::string& line : read_lines(log)) {
    if (line.starts_with(start)) return true;
  }
  return false;
}

std::optional<std::string> read_if_open(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(WindowsInstallMode, WaitsWhileAFileIsBusyThenReplacesItAndRestartsTheLauncher) {
  struct Case {
    const char* name;
    const char* busy_file;
    // Starts what keeps `file` busy until `let_go` exists.
    std::function<void(const fs::path& file, const fs::path& let_go)> keep_busy;
  };
  const auto hold = [](const std::vector<std::string>& sharing) {
    return [sharing](const fs::path& file, const fs::path& let_go) {
      std::vector<std::string> args = {utf8(file), utf8(let_go)};
      args.insert(args.end(), sharing.begin(), sharing.end());
      ASSERT_TRUE(launcher::start_process(helper_program("hold_file.exe"), args, std::nullopt));
      ASSERT_TRUE(wait_until([&] { return fs::exists(utf8_path(utf8(file) + ".held")); }));
    };
  };
  const Case cases[] = {
      {"launcher open in another process", "launcher.exe", hold({})},
      {"launcher still running", "launcher.exe",
       [](const fs::path& launcher, const fs::path& let_go) {
         ASSERT_TRUE(launcher::start_process(launcher, {"--hold-until", utf8(let_go)},
                                             launcher.parent_path()));
         ASSERT_TRUE(
             wait_until([&] { return fs::exists(utf8_path(utf8(launcher) + "-starts.txt")); }));
       }},
      // Writing the new data into the old file would succeed here; a rename over it does not.
      {"data file open for reading and writing", "data.txt", hold({"share-write"})},
  };
  const std::string launcher_bytes = read_file(helper_program("stand_in.exe"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder temp;
    const fs::path install = temp.path() / utf8_path("Grey Hollows \xC3\xA9 & 100%");
    const fs::path package = temp.path() / "package.upd";
    const fs::path launcher = install / "launcher.exe";
    const fs::path busy = install / c.busy_file;
    const fs::path let_go = temp.path() / "let-go";
    fs::create_directories(install);
    fs::copy_file(helper_program("stand_in.exe"), launcher);
    write_file(install / "data.txt", "old data");
    write_file(install / "kept.txt", "not in the package");
    write_package(package, {{"data.txt", "new data"},
                            {"launcher.exe", launcher_bytes},
                            {"launcher.version", "new launcher"}});
    const std::string old_busy_content = read_file(busy);
    const std::string new_busy_content =
        c.busy_file == std::string("data.txt") ? "new data" : launcher_bytes;

    c.keep_busy(busy, let_go);
    // While the install waits, the busy file is only ever whole and nobody can replace the
    // package under the updater; the file is let go once both tries were refused.
    std::atomic<bool> done = false;
    std::vector<std::string> torn;
    std::vector<int> replace_codes;
    std::thread watcher([&] {
      if (wait_until(
              [&] { return log_holds(install / "updater.log", "Install attempt failed"); })) {
        replace_codes.push_back(run_helper("replace_file.exe", {"write", utf8(package)}));
        replace_codes.push_back(run_helper("replace_file.exe", {"rename", utf8(package)}));
      }
      write_file(let_go, "");
      while (!done) {
        // A read refused for sharing (while a process starts from the file, say) is no tear.
        const std::optional<std::string> content = read_if_open(busy);
        if (content && *content != old_busy_content && *content != new_busy_content) {
          torn.push_back(*content);
        }
        // Each read keeps the file open for a moment, refusing a rename over it meanwhile.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
    });
    // This install succeeds: it leaves no reason for the launcher.
    const auto no_failure = [](const fs::path&, std::string_view reason) -> launcher::Result<bool> {
      ADD_FAILURE() << "failure left for the launcher: " << reason;
      return false;
    };
    const int code = run_updater({"updater.exe", "--package", utf8(package), "--install-dir",
                                  utf8(install), "--restart", utf8(launcher)},
                                 no_failure);
    done = true;
    watcher.join();
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(torn.empty()) << torn.size() << " torn reads, first: " << torn.front();
    EXPECT_EQ(replace_codes, (std::vector<int>{1, 1}));

    const std::vector<std::string> log = read_lines(install / "updater.log");
    ASSERT_GE(log.size(), 7u);
    const std::string refused =
        "Install attempt failed: Failed to remove old file " + utf8(busy) + ": ";
    EXPECT_TRUE(log[3].starts_with(refused)) << log[3];
    EXPECT_EQ(log[log.size() - 2], "Restarting launcher directly: " + utf8(launcher));
    EXPECT_EQ(log.back(), "Update install completed successfully.");

    EXPECT_EQ(read_file(install / "data.txt"), "new data");
    EXPECT_EQ(read_file(install / "launcher.version"), "new launcher");
    EXPECT_EQ(read_file(install / "kept.txt"), "not in the package");
    EXPECT_FALSE(fs::exists(package));
    EXPECT_FALSE(fs::exists(utf8_path(utf8(package) + ".replacement")));
    // The restarted launcher is the new file, started without arguments.
    const fs::path starts = install / "launcher.exe-starts.txt";
    EXPECT_TRUE(wait_until([&] {
      const auto lines = read_lines(starts);
      return !lines.empty() && lines.back() == "start args=0";
    })) << read_file(starts);
  }
}

}  // namespace
}  // namespace updater
