// The whole self-update with real processes: the installed launcher (a copy of the command
// runner) downloads a package from the local test site and starts the real updater, which
// installs the package, replaces itself through its finalizing copy and starts the new launcher.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <future>

#include "game/tests/small_disk.hpp"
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

// The new launcher reports its version in its working folder (the install folder).
constexpr const char* kNewLauncher =
    "#!/bin/sh\necho \"launcher 0.2.0 started with $# arguments\" >> launcher-started.txt\n";

bool has_line(const std::vector<std::string>& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// An installed launcher (a copy of the command runner) and updater, and the local site that
// publishes version 0.2.0 of the launcher.
class SelfUpdateEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(install);
    fs::create_directories(tmp);
    fs::copy_file(LAUNCHER_INVOKE_PROGRAM, launcher);
    fs::copy_file(UPDATER_PROGRAM, install / "updater");
    fs::create_directories(package.parent_path());
    ASSERT_TRUE(site.start());
  }

  void publish(const std::vector<updater::testing::ZipItem>& items) {
    updater::testing::write_zip(package, items);
    write_file(data / "launcher" / "linux" / "version.json",
               json{{"version", "0.2.0"},
                    {"url", site.base_url() + "/launcher/packages/launcher-0.2.0.zip"},
                    {"sha256", sha256_bytes_hex(read_file(package))},
                    {"notes", "Faster start"}}
                   .dump());
  }

  // `restart_command`: what the launcher, when the updater starts it again, does in place of
  // opening its window and the page (whose start-up calls install_self_update). `manifest`: the
  // folder below /launcher/ on the site that the manifest is read from.
  testing::InvokeRun install_update(const std::string& restart_command = "",
                                    const fs::path& output = {},
                                    const std::string& manifest = "linux") {
    std::vector<std::pair<std::string, std::string>> environment = {
        {"ZQ_LAUNCHER_UPDATE_URL", site.base_url() + "/launcher/" + manifest + "/version.json"},
        {"TMPDIR", tmp.string()},
        {"XDG_CACHE_HOME", cache.string()}};
    if (!restart_command.empty())
      environment.push_back({"LAUNCHER_INVOKE_COMMAND", restart_command});
    return testing::run_invoke(launcher, "install_self_update", environment,
                               output.empty() ? printed : output);
  }

  // The answers printed by the launcher's runs that share the printed file, in order.
  std::vector<json> answers() const {
    std::vector<json> found;
    for (const std::string& line : read_lines(printed)) {
      const json value = json::parse(line, nullptr, false);
      if (value.is_object() && !value.contains("event")) found.push_back(value);
    }
    return found;
  }

  long downloads() const {
    const auto requests = site.requests();
    return std::count_if(requests.begin(), requests.end(), [](const auto& request) {
      return request.path == "/launcher/packages/launcher-0.2.0.zip";
    });
  }

  // The new launcher's starts, once each line is whole: the shell makes the file before it
  // writes the line into it.
  std::vector<std::string> new_launcher_starts() const {
    const std::string recorded = read_file(install / "launcher-started.txt");
    if (!recorded.ends_with('\n')) return {};
    return read_lines(install / "launcher-started.txt");
  }

  bool new_launcher_started() const {
    return wait_until([&] { return !new_launcher_starts().empty(); }, std::chrono::minutes(2));
  }

  // One package was downloaded and handed to one updater, which started the new launcher once.
  void expect_installed_once() const {
    ASSERT_TRUE(new_launcher_started());
    EXPECT_EQ(new_launcher_starts(),
              std::vector<std::string>{"launcher 0.2.0 started with 0 arguments"});
    EXPECT_EQ(downloads(), 1);
    EXPECT_EQ(log_lines_starting("Updater started."), 1);
  }

  long log_lines_starting(const std::string& start) const {
    const auto log = read_lines(install / "updater.log");
    return std::count_if(log.begin(), log.end(),
                         [&](const std::string& line) { return line.starts_with(start); });
  }

  updater::testing::TempFolder temp;
  const fs::path install = temp.path() / "install";
  fs::path tmp = temp.path() / "tmp";
  fs::path cache = temp.path() / "cache";
  const fs::path data = temp.path() / "site";
  const fs::path launcher = install / "launcher";
  const fs::path package = data / "launcher" / "packages" / "launcher-0.2.0.zip";
  const fs::path printed = temp.path() / "printed.txt";
  test_site::TestSite site{data};
};

TEST_F(SelfUpdateEndToEnd, InstalledLauncherIsReplacedAndTheNewOneStarts) {
  write_file(install / "settings.txt", "kept");
  // Still a runnable updater, with bytes that tell it from the installed one.
  const std::string new_updater = read_file(UPDATER_PROGRAM) + "updater 0.2.0";
  publish({{"launcher", kNewLauncher, 0755},
           {"updater", new_updater, 0755},
           {"docs/", ""},
           {"docs/notes.txt", "What is new"}});

  auto run = install_update();
  ASSERT_EQ(run.answer, (json{{"ok", true}})) << run.answer.dump();
  EXPECT_EQ(run.exit_code, 0);

  // The finalizing copy starts the new launcher, then its clean-up script removes the copy
  // and itself about two seconds later. The updater may retry for about 30 seconds first.
  ASSERT_TRUE(new_launcher_started());
  EXPECT_TRUE(wait_until([&] {
    return !fs::exists(install / "updater.swap") &&
           !fs::exists(install / "cleanup_updater_swap.sh");
  }));

  EXPECT_EQ(new_launcher_starts(),
            std::vector<std::string>{"launcher 0.2.0 started with 0 arguments"});
  EXPECT_EQ(read_file(launcher), kNewLauncher);
  EXPECT_EQ(read_file(install / "updater"), new_updater);
  EXPECT_FALSE(fs::exists(install / "updater.new"));
  EXPECT_EQ(read_file(install / "docs" / "notes.txt"), "What is new");
  EXPECT_EQ(read_file(install / "settings.txt"), "kept");

  // The updater deleted the package and its extraction folder; the record of the handover
  // waits for the launcher it started.
  const fs::path updates = temp.path() / "cache" / "com.greyhollows.launcher" / "launcher-updates";
  std::vector<fs::path> left(fs::directory_iterator(updates), fs::directory_iterator{});
  EXPECT_EQ(left, std::vector<fs::path>{updates / kHandoverRecordName});
  EXPECT_TRUE(fs::is_empty(tmp));

  const auto log = read_lines(install / "updater.log");
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log.front().rfind("Updater started. package=" + updates.string() + "/0.2.0-", 0), 0u)
      << log.front();
  EXPECT_TRUE(log.front().ends_with("-portable-update.zip install_dir=" + install.string() +
                                    " restart=" + launcher.string()))
      << log.front();
  for (const std::string& line :
       {"Copying package contents into " + install.string(),
        std::string("Staged updater replacement detected. Spawning updater finalizer."),
        std::string("Update install completed successfully."),
        "Restarting launcher from " + launcher.string(),
        std::string("Finalizer completed successfully.")}) {
    EXPECT_TRUE(has_line(log, line)) << line;
  }
}

TEST_F(SelfUpdateEndToEnd, APackageThatWouldReplaceTheUpdaterIsRefusedAndTheNextUpdateWorks) {
  publish({{"launcher", kNewLauncher, 0755}, {"updater.new", "#!/bin/sh"}});
  auto refused = install_update("install_self_update");
  ASSERT_EQ(refused.answer, (json{{"ok", true}})) << refused.answer.dump();
  const std::string refusal =
      "Install attempt failed: Update package contains a name reserved for the updater: "
      "updater.new";
  // The old launcher, started again, has read why.
  ASSERT_TRUE(wait_until([&] { return answers().size() == 2; }, std::chrono::minutes(2)));
  EXPECT_TRUE(has_line(read_lines(install / "updater.log"), refusal));
  // Compared as truth values: a program's bytes make an unreadable failure message.
  EXPECT_TRUE(read_file(install / "updater") == read_file(UPDATER_PROGRAM));
  EXPECT_TRUE(read_file(launcher) == read_file(LAUNCHER_INVOKE_PROGRAM));
  EXPECT_FALSE(fs::exists(install / "updater.new"));

  publish({{"launcher", kNewLauncher, 0755}});
  auto installed = install_update();
  ASSERT_EQ(installed.answer, (json{{"ok", true}})) << installed.answer.dump();
  ASSERT_TRUE(wait_until([&] { return fs::exists(install / "launcher-started.txt"); },
                         std::chrono::minutes(2)));
  EXPECT_EQ(read_file(launcher), kNewLauncher);
}

// A package the updater refuses at once: the old launcher starts again and tells the player why
// instead of handing the same package over again; the player's own later start tries again.
TEST_F(SelfUpdateEndToEnd, ARefusedPackageStartsTheOldLauncherAgainWhichGivesTheReason) {
  publish({{"launcher", kNewLauncher, 0755}, {"data/a", "a file"}, {"DATA/a/b", "below it"}});
  const std::string failed =
      "Launcher update 0.2.0 could not be installed: Update package puts a file where it also "
      "puts a folder: data/a and DATA/a/b";

  for (long start = 1; start <= 2; ++start) {
    auto run = install_update("install_self_update");
    ASSERT_EQ(run.answer, (json{{"ok", true}})) << run.answer.dump();
    // The launcher the updater started again answers in the same printed file.
    ASSERT_TRUE(wait_until([&] { return answers().size() == 2; }, std::chrono::minutes(2)));
    EXPECT_EQ(answers()[1], (json{{"error", failed}}));
    EXPECT_EQ(downloads(), start) << "handed over again";
    // Compared as truth values: a program's bytes make an unreadable failure message.
    EXPECT_TRUE(read_file(launcher) == read_file(LAUNCHER_INVOKE_PROGRAM));
    EXPECT_FALSE(fs::exists(install / "data"));
    const auto log = read_lines(install / "updater.log");
    EXPECT_EQ(std::count(log.begin(), log.end(),
                         "Restarting launcher after the failed install: " + launcher.string()),
              start);
  }
}

// A release whose launcher still reports the old version: the launcher the updater starts is
// offered the version it was installed as and refuses it with a message instead of installing it
// again.
TEST_F(SelfUpdateEndToEnd, ALauncherStillReportingTheOldVersionDoesNotInstallItAgain) {
  // The new "launcher" runs the command as a 0.1.9 launcher, as the updater starts it.
  const std::string reports_old_version =
      "#!/bin/sh\n./runner install_self_update > restarted.txt\necho $? >> restarted-exit.txt\n";
  publish({{"launcher", reports_old_version, 0755},
           {"runner", read_file(LAUNCHER_INVOKE_PROGRAM), 0755}});
  auto run = install_update();
  ASSERT_EQ(run.answer, (json{{"ok", true}})) << run.answer.dump();
  ASSERT_TRUE(wait_until([&] { return !read_lines(install / "restarted-exit.txt").empty(); },
                         std::chrono::minutes(2)));
  const auto restarted = testing::read_printed(install / "restarted.txt");
  EXPECT_EQ(restarted.answer,
            (json{{"error",
                   "Launcher update 0.2.0 was just installed, but this launcher still reports "
                   "version 0.1.9; it is not installed again."}}));
  EXPECT_EQ(read_lines(install / "restarted-exit.txt"), std::vector<std::string>{"1"});
  EXPECT_EQ(downloads(), 1);
}

// What a launcher answers while another install of the same folder runs.
std::string busy_answer(const fs::path& install) {
  return "A launcher update is already being installed in " + install.string() +
         ". Try again when it has finished.";
}

// A double click starts two launchers at once: the second answers at once while the first
// downloads, and one update is installed, once.
TEST_F(SelfUpdateEndToEnd, ASecondStartWhileTheFirstDownloadsAnswersAtOnce) {
  publish({{"launcher", kNewLauncher, 0755}, {"data/notes.txt", "What is new"}});
  test_site::Fault held;
  held.body_stall_after = fs::file_size(package) / 2;
  held.body_stall = std::chrono::minutes(10);
  site.set_fault("/launcher/packages/launcher-0.2.0.zip", held);

  auto first = std::async(std::launch::async, [&] { return install_update(); });
  ASSERT_TRUE(wait_until([&] { return downloads() == 1; }));
  const fs::path second_printed = temp.path() / "second.txt";
  auto second = std::async(std::launch::async, [&] { return install_update("", second_printed); });
  // A second download would be held as well.
  wait_until([&] {
    return second.wait_for(std::chrono::seconds(0)) == std::future_status::ready ||
           downloads() == 2;
  });
  site.end_stalls();

  const auto second_run = second.get();
  EXPECT_EQ(second_run.answer, (json{{"error", busy_answer(install)}}));
  EXPECT_EQ(second_run.exit_code, 1);
  ASSERT_EQ(first.get().answer, (json{{"ok", true}}));
  expect_installed_once();
  EXPECT_EQ(read_file(install / "data" / "notes.txt"), "What is new");
}

// A start while the updater installs: that launcher, still the old one, keeps the updater
// waiting until it ends, and answers at once instead of handing over a second package.
TEST_F(SelfUpdateEndToEnd, AStartWhileTheUpdaterInstallsAnswersAtOnce) {
  publish({{"launcher", kNewLauncher, 0755}});
  // The second launcher reads the same manifest at another address, held until the updater runs.
  write_file(data / "launcher" / "held" / "version.json",
             read_file(data / "launcher" / "linux" / "version.json"));
  test_site::Fault held;
  held.stall = std::chrono::minutes(10);
  site.set_fault("/launcher/held/version.json", held);
  const auto asked = [&](const std::string& path) {
    const auto requests = site.requests();
    return std::any_of(requests.begin(), requests.end(),
                       [&](const auto& request) { return request.path == path; });
  };
  const fs::path second_printed = temp.path() / "second.txt";
  auto second =
      std::async(std::launch::async, [&] { return install_update("", second_printed, "held"); });
  ASSERT_TRUE(wait_until([&] { return asked("/launcher/held/version.json"); }));

  ASSERT_EQ(install_update().answer, (json{{"ok", true}}));
  ASSERT_TRUE(wait_until([&] { return log_lines_starting("Install attempt failed: ") > 0; }));
  site.end_stalls();

  const auto second_run = second.get();
  EXPECT_EQ(second_run.answer, (json{{"error", busy_answer(install)}}));
  expect_installed_once();
}

// A full cache disk: room for the package and the record of its handover, none for the
// updater's reason; the temporary folder too small to unpack into. The updater refuses the
// package and, unable to leave why, starts no launcher. The next start reads that handover as a
// failed install instead of handing the same package over again, and the one after tries again.
TEST_F(SelfUpdateEndToEnd, AHandoverThatDidNotComeBackIsReportedAtTheNextStart) {
  publish({{"launcher", kNewLauncher, 0755}, {"data.bin", std::string(200000, 'd')}});
  testing::SmallDisk cache_disk(std::uint64_t{16} << 20);
  testing::SmallDisk tmp_disk(std::uint64_t{64} << 10);
  if (!cache_disk.mounted() || !tmp_disk.mounted()) {
    GTEST_SKIP() << "no right to mount a tmpfs here";
  }
  cache = cache_disk.path();
  tmp = tmp_disk.path();
  constexpr std::uint64_t kPage = 4096;
  const std::uint64_t package_pages = (fs::file_size(package) + kPage - 1) / kPage;
  cache_disk.leave_free((package_pages + 1) * kPage);
  const std::string not_restarting =
      "Not restarting launcher: failed to leave the reason for the failed install: ";

  ASSERT_EQ(install_update().answer, (json{{"ok", true}}));
  ASSERT_TRUE(
      wait_until([&] { return log_lines_starting(not_restarting) == 1; }, std::chrono::minutes(2)));
  EXPECT_EQ(log_lines_starting("Install attempt failed: Update package does not fit: "), 1);

  const auto reported = install_update();
  EXPECT_EQ(reported.answer,
            (json{{"error",
                   "Launcher update 0.2.0 could not be installed: the updater ended "
                   "without leaving its reason; see " +
                       (install / "updater.log").string()}}));
  EXPECT_EQ(downloads(), 1);
  EXPECT_EQ(log_lines_starting("Updater started."), 1);

  ASSERT_EQ(install_update().answer, (json{{"ok", true}}));
  EXPECT_EQ(downloads(), 2);
  EXPECT_TRUE(
      wait_until([&] { return log_lines_starting(not_restarting) == 2; }, std::chrono::minutes(2)));
  EXPECT_FALSE(fs::exists(install / "launcher-started.txt"));
}

}  // namespace
}  // namespace launcher
