// Install mode on Windows: while another process keeps the launcher's file open, or the launcher
// still runs, its replacement fails and the retry loop waits until it can go on.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/process_start.hpp"
#include "updater/run_updater.hpp"
#include "updater/system.hpp"
#include "windows_test_support.hpp"

namespace updater {
namespace {

namespace fs = std::filesystem;
using namespace windows_testing;

TEST(WindowsInstallMode, WaitsWhileTheLaunchersFileIsBusyThenReplacesItAndRestartsIt) {
  struct Case {
    const char* name;
    // Starts what keeps the launcher's file busy for about three seconds.
    std::function<void(const fs::path& launcher)> keep_busy;
  };
  const Case cases[] = {
      {"open in another process",
       [](const fs::path& launcher) {
         ASSERT_TRUE(launcher::start_process(helper_program("hold_file.exe"),
                                             {utf8(launcher), "3000"}, std::nullopt));
         ASSERT_TRUE(wait_until([&] { return fs::exists(utf8_path(utf8(launcher) + ".held")); }));
       }},
      {"still running",
       [](const fs::path& launcher) {
         ASSERT_TRUE(launcher::start_process(launcher, {"--hold", "3000"}, launcher.parent_path()));
         ASSERT_TRUE(
             wait_until([&] { return fs::exists(utf8_path(utf8(launcher) + "-starts.txt")); }));
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder temp;
    const fs::path install = temp.path() / utf8_path("Grey Hollows \xC3\xA9 & 100%");
    const fs::path package = temp.path() / "package";
    const fs::path launcher = install / "launcher.exe";
    fs::create_directories(install);
    fs::copy_file(helper_program("stand_in.exe"), launcher);
    write_file(install / "data.txt", "old data");
    write_file(install / "kept.txt", "not in the package");
    write_file(package / "data.txt", "new data");
    fs::copy_file(helper_program("stand_in.exe"), package / "launcher.exe");
    write_file(package / "launcher.version", "new launcher");

    c.keep_busy(launcher);
    const int code = run_updater({"updater.exe", "--package", utf8(package), "--install-dir",
                                  utf8(install), "--restart", utf8(launcher)});
    EXPECT_EQ(code, 0);

    const std::vector<std::string> log = read_lines(install / "updater.log");
    ASSERT_GE(log.size(), 7u);
    const std::string refused =
        "Install attempt failed: Failed to remove old file " + utf8(launcher) + ": ";
    EXPECT_TRUE(log[3].starts_with(refused)) << log[3];
    EXPECT_EQ(log[log.size() - 2], "Restarting launcher directly: " + utf8(launcher));
    EXPECT_EQ(log.back(), "Update install completed successfully.");

    EXPECT_EQ(read_file(install / "data.txt"), "new data");
    EXPECT_EQ(read_file(install / "launcher.version"), "new launcher");
    EXPECT_EQ(read_file(install / "kept.txt"), "not in the package");
    EXPECT_FALSE(fs::exists(package));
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
