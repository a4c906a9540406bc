// A self-update killed before each rename, removal and process start of the updater, and of its
// finalizing copy, with real processes; then the installed launcher starts. A launcher that
// reports the new version must stand among every file of the new release; an old launcher reports
// the install that did not come back at its first start, and its next start brings the whole new
// release in.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "invoke_process.hpp"
#include "lib/sha256.hpp"
#include "test_site.hpp"
#include "test_support.hpp"  // the updater tests' temporary folders, files and ZIP packages
#include "updater/update_handover.hpp"

namespace launcher {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using updater::testing::read_file;
using updater::testing::read_lines;
using updater::testing::wait_until;
using updater::testing::write_file;

constexpr const char* kNewLauncher =
    "#!/bin/sh\necho \"launcher 0.2.0 started\" >> launcher-started.txt\n";

// The files of each release besides the two programs.
const std::vector<std::string> kReleaseFiles = {"data/notes.txt", "lib/plugin.bin"};
std::string release_file(const std::string& version, const std::string& name) {
  return version + " " + name;
}

// An install of release 0.1.9 (the command runner as its launcher, the real updater), and in its
// update folder the package of 0.2.0, handed over the way the launcher hands it over.
struct Installation {
  explicit Installation(const fs::path& published) {
    fs::create_directories(install);
    fs::create_directories(tmp);
    fs::create_directories(updates);
    fs::copy_file(LAUNCHER_INVOKE_PROGRAM, launcher);
    fs::copy_file(UPDATER_PROGRAM, install / "updater");
    for (const std::string& name : kReleaseFiles) {
      write_file(install / name, release_file("0.1.9", name));
    }
    fs::copy_file(published, package);
    EXPECT_TRUE(record_handover(package, "0.2.0").ok());
  }

  bool holds_line(const std::string& line) const {
    const auto log = read_lines(install / "updater.log");
    return std::find(log.begin(), log.end(), line) != log.end();
  }

  updater::testing::TempFolder temp;
  const fs::path install = temp.path() / "install";
  const fs::path tmp = temp.path() / "tmp";
  const fs::path cache = temp.path() / "cache";
  const fs::path updates = cache / "com.greyhollows.launcher" / "launcher-updates";
  const fs::path launcher = install / "launcher";
  const fs::path package = updates / "0.2.0-1-portable-update.zip";
};

// The parameter: the file name of the program that is killed.
class KilledSelfUpdate : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    ASSERT_TRUE(site.start());
    fs::create_directories(published.parent_path());
    updater::testing::write_zip(published,
                                {{"launcher", kNewLauncher, 0755},
                                 {"updater", new_updater, 0755},
                                 {kReleaseFiles[0], release_file("0.2.0", kReleaseFiles[0])},
                                 {kReleaseFiles[1], release_file("0.2.0", kReleaseFiles[1])}});
    write_file(data / "launcher" / "linux" / "version.json",
               json{{"version", "0.2.0"},
                    {"url", site.base_url() + "/launcher/packages/launcher-0.2.0.zip"},
                    {"sha256", sha256_bytes_hex(read_file(published))}}
                   .dump());
  }

  // Runs the handed-over install, killed at `point`; answers whether the kill came.
  bool run_killed(const Installation& at, int point) {
    const std::string program = GetParam();
    const auto finished = updater::testing::run_program(
        at.install / "updater",
        {"--package", at.package.string(), "--install-dir", at.install.string(), "--restart",
         at.launcher.string()},
        at.tmp,
        {std::string("LD_PRELOAD=") + KILL_LIBRARY_PATH,
         "CRASH_SAFETY_ROOT=" + at.temp.path().string() + "/",
         "CRASH_SAFETY_KILL_AT=" + std::to_string(point), "CRASH_SAFETY_PROGRAM=" + program});
    // The run ends once every process it started has ended; a killed updater has no exit code.
    if (program == "updater") {
      EXPECT_NE(finished.exit_code, 1) << finished.standard_error;
      return finished.exit_code != 0;
    }
    return !at.holds_line("Finalizer completed successfully.");
  }

  // A launcher that reports 0.2.0 stands among every file of 0.2.0; the new updater may still
  // wait as "updater.new" for the next update.
  void expect_new_release_beside_new_launcher(const Installation& at) {
    for (const std::string& name : kReleaseFiles) {
      EXPECT_EQ(read_file(at.install / name), release_file("0.2.0", name)) << name;
    }
    const bool updater_new = read_file(at.install / "updater") == new_updater;
    const bool staged_new = read_file(at.install / "updater.new") == new_updater;
    EXPECT_TRUE(updater_new || staged_new) << "no new updater, neither in place nor staged";
  }

  testing::InvokeRun run_old_launcher(const Installation& at) {
    return testing::run_invoke(
        at.launcher, "install_self_update",
        {{"ZQ_LAUNCHER_UPDATE_URL", site.base_url() + "/launcher/linux/version.json"},
         {"TMPDIR", at.tmp.string()},
         {"XDG_CACHE_HOME", at.cache.string()}},
        at.temp.path() / "printed.txt");
  }

  // The old launcher's starts: the killed updater never came back from the handover, so the
  // first start reports that, with where the updater's reason would be, and hands nothing over;
  // the next is offered 0.2.0 and installs it again.
  void start_old_launcher(const Installation& at) {
    const auto reported = run_old_launcher(at);
    EXPECT_EQ(reported.answer, (json{{"error",
                                      "Launcher update 0.2.0 could not be installed: the "
                                      "updater ended without leaving its reason; see " +
                                          (at.install / "updater.log").string()}}));
    EXPECT_FALSE(fs::exists(at.package));
    const auto run = run_old_launcher(at);
    EXPECT_EQ(run.answer, (json{{"ok", true}})) << run.answer.dump();
    EXPECT_TRUE(wait_until(
        [&] {
          return fs::exists(at.install / "launcher-started.txt") &&
                 !fs::exists(at.install / "updater.new") &&
                 !fs::exists(at.install / "updater.swap");
        },
        std::chrono::minutes(2)));
  }

  // The next update, of a package without an updater, swaps a staged one in.
  void run_next_update(const Installation& at) {
    const fs::path next = at.temp.path() / "next.zip";
    updater::testing::write_zip(next, {{"launcher", kNewLauncher, 0755}});
    const auto finished =
        updater::testing::run_program(at.install / "updater",
                                      {"--package", next.string(), "--install-dir",
                                       at.install.string(), "--restart", at.launcher.string()},
                                      at.tmp);
    EXPECT_EQ(finished.exit_code, 0) << finished.standard_error;
  }

  void expect_wholly_new(const Installation& at) {
    EXPECT_EQ(read_file(at.launcher), kNewLauncher);
    for (const std::string& name : kReleaseFiles) {
      EXPECT_EQ(read_file(at.install / name), release_file("0.2.0", name)) << name;
    }
    // Compared as a truth value: a program's bytes make an unreadable failure message.
    EXPECT_TRUE(read_file(at.install / "updater") == new_updater);
    EXPECT_FALSE(fs::exists(at.install / "updater.new"));
  }

  updater::testing::TempFolder temp;
  const fs::path data = temp.path() / "site";
  const fs::path published = data / "launcher" / "packages" / "launcher-0.2.0.zip";
  // Still a runnable updater, with bytes that tell it from the installed one.
  const std::string new_updater = read_file(UPDATER_PROGRAM) + "updater 0.2.0";
  test_site::TestSite site{data};
};

TEST_P(KilledSelfUpdate, LeavesWhollyTheOldReleaseOrWhollyTheNew) {
  // Each point kills one operation later, until a run goes through without a kill.
  for (int point = 1;; ++point) {
    SCOPED_TRACE("killed before operation " + std::to_string(point) + " of " + GetParam());
    Installation at(published);
    const bool killed = run_killed(at, point);
    if (read_file(at.launcher) == kNewLauncher) {
      expect_new_release_beside_new_launcher(at);
      if (fs::exists(at.install / "updater.new")) run_next_update(at);
    } else {
      start_old_launcher(at);
    }
    expect_wholly_new(at);
    if (!killed || ::testing::Test::HasFailure()) break;
  }
}

INSTANTIATE_TEST_SUITE_P(Programs, KilledSelfUpdate, ::testing::Values("updater", "updater.swap"),
                         [](const auto& info) {
                           return std::string(info.param == std::string("updater")
                                                  ? "installing_updater"
                                                  : "finalizing_copy");
                         });

}  // namespace
}  // namespace launcher
