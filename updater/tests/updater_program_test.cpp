// The updater program run as a real process over a temporary install folder.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <regex>

#include "platform/process_start.hpp"
#include "test_support.hpp"
#include "tests/support/as_player.hpp"
#include "updater/install_lock.hpp"
#include "updater/update_handover.hpp"
#include "updater/updater_files.hpp"
#include "zip_tampering.hpp"

namespace updater {
namespace {

namespace fs = std::filesystem;

// A file's successor ("{name}.update-{pid}") must fit the 255 bytes of a name.
constexpr std::size_t kLongestInstalledName = 255 - kSuccessorSuffix.size() - kMaxProcessIdDigits;
using testing::TempFolder;

class UpdaterProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(install_);
    fs::create_directories(tmp_);
    fs::copy_file(UPDATER_PROGRAM, install_ / "updater");
    fs::copy_file(UPDATER_STAND_IN, launcher_);
    // As the launcher does before it hands a package over.
    auto recorded = launcher::record_handover(package_, kVersion);
    ASSERT_TRUE(recorded.ok()) << recorded.error();
  }

  testing::Finished run_updater(const std::vector<std::string>& args) {
    return testing::run_program(install_ / "updater", args, tmp_);
  }
  std::vector<std::string> install_args() const {
    return {"--package",       package_.string(), "--install-dir",
            install_.string(), "--restart",       launcher_.string()};
  }
  // Runs the finalizing copy, "updater.swap", as the updater starts it; through `runner` (a
  // program and its arguments before the copy's path) when one is given.
  testing::Finished run_finalizer(std::vector<std::string> runner = {}) {
    runner.insert(
        runner.end(),
        {(install_ / "updater.swap").string(), "--finalize", "--staged-updater",
         (install_ / "updater.new").string(), "--updater-target", (install_ / "updater").string(),
         "--install-dir", install_.string(), "--restart", launcher_.string()});
    const fs::path program = runner.front();
    runner.erase(runner.begin());
    return testing::run_program(program, runner, tmp_);
  }
  std::vector<std::string> log() const { return testing::read_lines(install_ / "updater.log"); }
  std::vector<std::string> launcher_starts() const {
    return testing::read_lines(install_ / "launcher-starts.txt");
  }
  bool temp_folder_empty() const { return fs::is_empty(tmp_); }
  std::string started_line() const {
    return "Updater started. package=" + package_.string() + " install_dir=" + install_.string() +
           " restart=" + launcher_.string();
  }

  static constexpr const char* kVersion = "0.2.0";
  TempFolder temp_;
  const fs::path install_ = temp_.path() / "install";
  const fs::path tmp_ = temp_.path() / "tmp";
  const fs::path package_ = temp_.path() / "update.zip";
  const fs::path launcher_ = install_ / "launcher";
  // Created to let a holding stand-in end.
  const fs::path let_go_ = temp_.path() / "let-go";
  // Still a runnable stand-in, but with bytes that tell the new launcher from the old one.
  const std::string new_launcher_ = testing::read_file(UPDATER_STAND_IN) + "new launcher";
};

// `text` with each "{name}" in it replaced by `value`.
std::string filled_in(const std::string& text, const std::string& name, const fs::path& value) {
  return std::regex_replace(text, std::regex("\\{" + name + "\\}"), value.string());
}

// The run ended as a failure whose only output is "Updater failed: {failure}".
void expect_failed(const testing::Finished& finished, const std::string& failure) {
  EXPECT_EQ(finished.exit_code, 1);
  EXPECT_EQ(finished.standard_error, "Updater failed: " + failure + "\n");
}

struct CommandLineCase {
  const char* label;
  std::vector<std::string> args;
  std::string standard_error;
};

class UpdaterCommandLine : public UpdaterProgram,
                           public ::testing::WithParamInterface<CommandLineCase> {};

TEST_P(UpdaterCommandLine, FailsBeforeWritingAnything) {
  auto finished = run_updater(GetParam().args);
  EXPECT_EQ(finished.exit_code, 1);
  EXPECT_EQ(finished.standard_error, GetParam().standard_error);
  EXPECT_FALSE(fs::exists(install_ / "updater.log"));
  EXPECT_TRUE(temp_folder_empty());
}

INSTANTIATE_TEST_SUITE_P(
    Options, UpdaterCommandLine,
    ::testing::Values(
        CommandLineCase{"no_options", {}, "Updater failed: Missing argument --package\n"},
        CommandLineCase{"option_without_value",
                        {"--install-dir", "somewhere", "--package"},
                        "Updater failed: Missing value for argument --package\n"},
        CommandLineCase{"install_dir_missing",
                        {"--package", "p.zip", "--restart", "launcher"},
                        "Updater failed: Missing argument --install-dir\n"},
        CommandLineCase{"value_may_look_like_an_option",
                        {"--package", "--install-dir", "--restart"},
                        "Updater failed: Missing value for argument --restart\n"},
        CommandLineCase{
            "finalize_anywhere_wins",
            {"--package", "p.zip", "--install-dir", "i", "--restart", "l", "--finalize"},
            "Updater failed: Missing argument --staged-updater\n"},
        CommandLineCase{"finalize_with_a_foreign_staged_updater",
                        {"--finalize", "--staged-updater", "elsewhere/updater.new",
                         "--updater-target", "i/updater", "--install-dir", "i", "--restart", "l"},
                        "Updater failed: Refusing to finalize: the staged updater must be "
                        "i/updater.new, not elsewhere/updater.new\n"},
        CommandLineCase{"finalize_with_a_foreign_target",
                        {"--finalize", "--staged-updater", "i/./updater.new", "--updater-target",
                         "i/../elsewhere/updater", "--install-dir", "i", "--restart", "l"},
                        "Updater failed: Refusing to finalize: the updater target must be "
                        "i/updater, not i/../elsewhere/updater\n"},
        CommandLineCase{"finalize_as_a_value",
                        {"--package", "--finalize", "--install-dir", "i", "--restart", "l"},
                        "Updater failed: Missing argument --staged-updater\n"}),
    [](const ::testing::TestParamInfo<CommandLineCase>& info) { return info.param.label; });

TEST_F(UpdaterProgram, InstallsThePackageKeepsOtherFilesAndRestartsTheLauncherOnce) {
  testing::write_zip(package_, {{"launcher", new_launcher_, 0755},
                                {"data/", ""},
                                {"data/readme.txt", "new readme"},
                                {"empty/", ""},
                                {"a/../b.txt", "b"}});
  testing::write_file(install_ / "data" / "readme.txt", "old readme");
  testing::write_file(install_ / "keep.txt", "mine");
  // The first value of a repeated option counts; stray words are ignored.
  std::vector<std::string> args = install_args();
  args.insert(args.end(), {"stray", "--package", "other.zip", "--restart", "other"});

  auto finished = run_updater(args);
  EXPECT_EQ(finished.exit_code, 0);
  EXPECT_EQ(finished.standard_error, "");
  EXPECT_EQ(log(),
            (std::vector<std::string>{started_line(), "Extracting package " + package_.string(),
                                      "Copying package contents into " + install_.string(),
                                      "Restarting launcher directly: " + launcher_.string(),
                                      "Update install completed successfully."}));
  EXPECT_EQ(testing::read_file(launcher_), new_launcher_);
  EXPECT_EQ(testing::read_file(install_ / "data" / "readme.txt"), "new readme");
  EXPECT_EQ(testing::read_file(install_ / "b.txt"), "b");
  EXPECT_TRUE(fs::is_directory(install_ / "empty"));
  EXPECT_EQ(testing::read_file(install_ / "keep.txt"), "mine");
  EXPECT_FALSE(fs::exists(package_));
  EXPECT_TRUE(temp_folder_empty());
  EXPECT_TRUE(testing::wait_until([&] { return !launcher_starts().empty(); }));
  EXPECT_EQ(launcher_starts(), std::vector<std::string>{"start args=0"});
}

// The launcher looks in its update folder for the package it handed over: still there, it was
// not installed. So it is gone before the new launcher starts.
TEST_F(UpdaterProgram, RemovesThePackageBeforeTheLauncherStarts) {
  testing::write_zip(package_, {{"data/readme.txt", "new readme"}});
  testing::write_file(launcher_, "#!/bin/sh\nif [ -e '" + package_.string() +
                                     "' ]; then echo there; else echo gone; fi >seen.tmp\n"
                                     "mv seen.tmp package-seen.txt\n");
  fs::permissions(launcher_, fs::perms::owner_all);

  auto finished = run_updater(install_args());
  EXPECT_EQ(finished.exit_code, 0) << finished.standard_error;
  ASSERT_TRUE(testing::wait_until([&] { return fs::exists(install_ / "package-seen.txt"); }));
  EXPECT_EQ(testing::read_file(install_ / "package-seen.txt"), "gone\n");
}

TEST_F(UpdaterProgram, WaitsForTheRunningLauncherThenInstalls) {
  auto running = launcher::start_process(launcher_, {"--hold-until", let_go_.string()}, install_);
  ASSERT_TRUE(running.ok()) << running.error();
  ASSERT_TRUE(testing::wait_until([&] { return launcher_starts().size() == 1; }));
  testing::write_zip(package_, {{"launcher", new_launcher_, 0755}});

  // The launcher ends once the first attempt has found its file busy.
  testing::LetGoWhen ends(let_go_, [&] { return log().size() >= 4; });
  auto finished = run_updater(install_args());
  EXPECT_EQ(finished.exit_code, 0) << finished.standard_error;
  const std::vector<std::string> lines = log();
  ASSERT_GE(lines.size(), 8u);
  EXPECT_EQ(lines[0], started_line());
  const std::string busy = "Install attempt failed: Failed to remove old file " +
                           launcher_.string() + ": Text file busy";
  EXPECT_EQ(lines[3], busy);
  EXPECT_EQ(lines.back(), "Update install completed successfully.");
  EXPECT_EQ(lines[lines.size() - 2], "Restarting launcher directly: " + launcher_.string());
  EXPECT_EQ(testing::read_file(launcher_), new_launcher_);
  EXPECT_TRUE(testing::wait_until([&] { return launcher_starts().size() == 2; }));
  EXPECT_EQ(launcher_starts(), (std::vector<std::string>{"start args=2", "start args=0"}));
}

// The install folder's update lock, as another process holds it: opened here without
// FD_CLOEXEC, so that an updater started by this test gets it too.
class HeldLock {
 public:
  explicit HeldLock(const fs::path& file)
      : descriptor_(::open(file.c_str(), O_RDONLY | O_CREAT, 0644)) {
    held_ = descriptor_ >= 0 && ::flock(descriptor_, LOCK_EX | LOCK_NB) == 0;
  }
  ~HeldLock() {
    if (descriptor_ >= 0) ::close(descriptor_);
  }
  HeldLock(const HeldLock&) = delete;
  HeldLock& operator=(const HeldLock&) = delete;
  bool held() const { return held_; }
  int descriptor() const { return descriptor_; }

 private:
  int descriptor_;
  bool held_ = false;
};

// Whether nobody holds the lock at `file` now.
bool lock_free(const fs::path& file) { return HeldLock(file).held(); }

// Which lock the updater is handed, and what it finds in its install folder.
struct LockCase {
  const char* label;
  bool held_in_install_folder;  // another process holds the install folder's lock
  // The descriptor named to the updater as its lock: "install" (the one held), "other_folder"
  // (another install folder's lock, held), "package" (no lock at all), or none.
  const char* passed;
  bool installs;
};

class UpdaterInstallLock : public UpdaterProgram, public ::testing::WithParamInterface<LockCase> {};

// One install at a time per install folder: the updater takes over the lock its launcher passed
// on, once it has made sure that it is this folder's lock; otherwise it takes the lock itself,
// and ends at once, before writing anything, while another install holds it.
TEST_P(UpdaterInstallLock, IsTakenOverOrTakenBeforeAnythingIsWritten) {
  const LockCase& c = GetParam();
  testing::write_zip(package_, {{"launcher", new_launcher_, 0755}});
  const fs::path lock_file = install_ / launcher::kInstallLockName;
  const fs::path other_folder = temp_.path() / "other-install";
  fs::create_directories(other_folder);
  std::optional<HeldLock> held;
  if (c.held_in_install_folder) held.emplace(lock_file);
  HeldLock other(other_folder / launcher::kInstallLockName);
  const int package_descriptor = ::open(package_.c_str(), O_RDONLY);
  ASSERT_TRUE(other.held() && package_descriptor >= 0 && (!held || held->held()));
  const std::string passed = c.passed;
  std::vector<std::string> variables;
  if (!passed.empty()) {
    const int descriptor = passed == "install"        ? held->descriptor()
                           : passed == "other_folder" ? other.descriptor()
                                                      : package_descriptor;
    variables.push_back(std::string(launcher::kInstallLockVariable) + "=" +
                        std::to_string(descriptor));
  }

  auto finished = testing::run_program(install_ / "updater", install_args(), tmp_, variables);
  ::close(package_descriptor);
  if (c.installs) {
    EXPECT_EQ(finished.exit_code, 0) << finished.standard_error;
    EXPECT_EQ(testing::read_file(launcher_), new_launcher_);
    EXPECT_TRUE(testing::wait_until([&] { return launcher_starts().size() == 1; }));
    // Neither the updater nor the launcher it started keeps the lock.
    held.reset();
    EXPECT_TRUE(lock_free(lock_file));
    return;
  }
  const std::string busy = launcher::install_lock_busy_text(install_);
  expect_failed(finished, busy);
  EXPECT_EQ(log(), (std::vector<std::string>{started_line(), busy}));
  EXPECT_TRUE(testing::read_file(launcher_) == testing::read_file(UPDATER_STAND_IN));
  EXPECT_TRUE(fs::exists(package_));
  EXPECT_FALSE(fs::exists(install_ / "launcher-starts.txt"));
  EXPECT_TRUE(temp_folder_empty());
}

INSTANTIATE_TEST_SUITE_P(
    Locks, UpdaterInstallLock,
    ::testing::Values(
        LockCase{"passed_on_by_its_launcher", true, "install", true},
        LockCase{"none_passed_and_none_held", false, "", true},
        LockCase{"another_folders_lock_passed_and_none_held", false, "other_folder", true},
        LockCase{"held_by_another_install", true, "", false},
        LockCase{"another_folders_lock_passed_while_held", true, "other_folder", false},
        LockCase{"a_file_not_a_lock_passed_while_held", true, "package", false}),
    [](const ::testing::TestParamInfo<LockCase>& info) { return info.param.label; });

// The new files are in place when a finalizing copy runs, so a launcher starts even where another
// install holds the lock; the staged updater waits, untouched, for the next update.
TEST_F(UpdaterProgram, FinalizerThatFindsTheLockHeldStillStartsTheLauncher) {
  fs::copy_file(UPDATER_PROGRAM, install_ / "updater.swap");
  testing::write_file(install_ / "updater.new", "new updater");
  HeldLock held(install_ / launcher::kInstallLockName);
  ASSERT_TRUE(held.held());

  auto finished = run_finalizer();
  const std::string busy = launcher::install_lock_busy_text(install_);
  expect_failed(finished, busy);
  EXPECT_EQ(log().back(), "Restarting launcher after finalizing failed: " + launcher_.string());
  EXPECT_EQ(launcher_starts(), std::vector<std::string>{"start args=0"});
  EXPECT_EQ(testing::read_file(install_ / "updater.new"), "new updater");
}

// No wait makes a read-only disk writable: one attempt, then the old launcher starts again.
TEST_F(UpdaterProgram, EndsItsAttemptsAtOnceOnAReadOnlyFolderAndStartsTheOldLauncherAgain) {
  testing::write_file(install_ / "data" / "readme.txt", "old readme");
  testing::ReadOnlyMount read_only(install_ / "data");
  if (!read_only.mounted()) GTEST_SKIP() << "cannot mount a folder read-only here";
  testing::write_zip(package_,
                     {{"launcher", new_launcher_, 0755}, {"data/readme.txt", "new readme"}});
  const std::string old_launcher = testing::read_file(launcher_);

  auto finished = run_updater(install_args());
  const std::string failure = "Failed to copy update file " +
                              (install_ / "data" / "readme.txt").string() +
                              ": Read-only file system";
  expect_failed(finished, failure);
  EXPECT_EQ(log(), (std::vector<std::string>{
                       started_line(), "Extracting package " + package_.string(),
                       "Copying package contents into " + install_.string(),
                       "Install attempt failed: " + failure,
                       "Restarting launcher after the failed install: " + launcher_.string()}));
  // Compared as a truth value: a program's bytes make an unreadable failure message.
  EXPECT_TRUE(testing::read_file(launcher_) == old_launcher);
  EXPECT_EQ(testing::read_file(install_ / "data" / "readme.txt"), "old readme");
  EXPECT_EQ(launcher_starts(), std::vector<std::string>{"start args=0"});
  EXPECT_TRUE(fs::exists(package_));
}

// What the update folder holds where the updater leaves the reason for the launcher.
struct ReasonPlace {
  const char* label;
  std::function<void(const fs::path& update_folder)> prepare;
  // The log line telling why the old launcher is not started again; empty when it is.
  std::string not_restarted;
};

class UpdaterLeavesTheReason : public UpdaterProgram,
                               public ::testing::WithParamInterface<ReasonPlace> {};

// A launcher started without the reason finds the package still there and hands it over again,
// and again, without the player doing anything: it is started only once the reason is left.
TEST_P(UpdaterLeavesTheReason, AndStartsTheOldLauncherAgainOnlyWhenItCould) {
  GetParam().prepare(temp_.path());
  testing::write_zip(package_, {{"launcher", new_launcher_, 0755}, {"updater.log", "forged"}});
  const std::string refusal =
      "Update package contains a name reserved for the updater: updater.log";

  auto finished = run_updater(install_args());
  expect_failed(finished, refusal);
  std::vector<std::string> expected_log = {started_line(),
                                           "Extracting package " + package_.string(),
                                           "Install attempt failed: " + refusal};
  if (GetParam().not_restarted.empty()) {
    expected_log.push_back("Restarting launcher after the failed install: " + launcher_.string());
    EXPECT_EQ(launcher_starts(), std::vector<std::string>{"start args=0"});
    const auto failure = launcher::take_update_failure(temp_.path());
    ASSERT_TRUE(failure.has_value());
    EXPECT_EQ(failure->version, kVersion);
    EXPECT_EQ(failure->reason, refusal);
  } else {
    expected_log.push_back(filled_in(GetParam().not_restarted, "package", package_));
    EXPECT_FALSE(fs::exists(install_ / "launcher-starts.txt"));
  }
  EXPECT_EQ(log(), expected_log);
  EXPECT_TRUE(fs::exists(package_));
}

INSTANTIATE_TEST_SUITE_P(
    UpdateFolders, UpdaterLeavesTheReason,
    ::testing::Values(
        ReasonPlace{"handover_record_of_this_package", [](const fs::path&) {}, ""},
        ReasonPlace{"folder_at_the_failure_record",
                    [](const fs::path& folder) {
                      testing::write_file(folder / "update-failure" / "x", "kept");
                    },
                    "Not restarting launcher: failed to leave the reason for the failed install: "
                    "failed to rename temporary file into place: Is a directory"},
        ReasonPlace{"no_handover_record",
                    [](const fs::path& folder) { fs::remove(folder / "update-handover"); },
                    "Not restarting launcher: no handover record of {package} to leave the reason "
                    "for the failed install beside"},
        ReasonPlace{"handover_record_of_another_package",
                    [](const fs::path& folder) {
                      auto recorded = launcher::record_handover(folder / "other.zip", "0.2.0");
                      ASSERT_TRUE(recorded.ok()) << recorded.error();
                    },
                    "Not restarting launcher: no handover record of {package} to leave the reason "
                    "for the failed install beside"}),
    [](const ::testing::TestParamInfo<ReasonPlace>& info) { return info.param.label; });

// A temporary folder the updater cannot make its extraction folder in.
struct UnusableTemp {
  const char* label;
  // Turns the folder given as TMPDIR into one the updater cannot use; false when it cannot here.
  std::function<bool(const fs::path& temp, std::optional<testing::ReadOnlyMount>& mount)> spoil;
  // "{tmp}" stands for the folder.
  std::string failure;
};

class UpdaterWithUnusableTemp : public UpdaterProgram,
                                public ::testing::WithParamInterface<UnusableTemp> {};

TEST_P(UpdaterWithUnusableTemp, LeavesTheReasonAndStartsTheOldLauncherAgain) {
  testing::write_zip(package_, {{"launcher", new_launcher_, 0755}});
  const std::string old_launcher = testing::read_file(launcher_);
  std::optional<testing::ReadOnlyMount> mount;
  if (!GetParam().spoil(tmp_, mount)) GTEST_SKIP() << "cannot mount a folder read-only here";
  const std::string failure = filled_in(GetParam().failure, "tmp", tmp_);

  auto finished = run_updater(install_args());
  expect_failed(finished, failure);
  EXPECT_EQ(log(), (std::vector<std::string>{
                       started_line(), failure,
                       "Restarting launcher after the failed install: " + launcher_.string()}));
  EXPECT_EQ(launcher_starts(), std::vector<std::string>{"start args=0"});
  const auto left = launcher::take_update_failure(temp_.path());
  ASSERT_TRUE(left.has_value());
  EXPECT_EQ(left->reason, failure);
  // Compared as a truth value: a program's bytes make an unreadable failure message.
  EXPECT_TRUE(testing::read_file(launcher_) == old_launcher);
  EXPECT_TRUE(fs::exists(package_));
}

INSTANTIATE_TEST_SUITE_P(
    TempFolders, UpdaterWithUnusableTemp,
    ::testing::Values(
        UnusableTemp{"read_only",
                     [](const fs::path& temp, std::optional<testing::ReadOnlyMount>& mount) {
                       return mount.emplace(temp).mounted();
                     },
                     "Failed to create extraction folder in {tmp}: Read-only file system"},
        UnusableTemp{"a_file",
                     [](const fs::path& temp, std::optional<testing::ReadOnlyMount>&) {
                       fs::remove(temp);
                       testing::write_file(temp, "not a folder");
                       return true;
                     },
                     "Failed to find a temporary folder for extraction: Not a directory"}),
    [](const ::testing::TestParamInfo<UnusableTemp>& info) { return info.param.label; });

// Once the new files are in place, the launcher starts even when the finalizing copy cannot be
// made; the staged updater waits for the next update.
TEST_F(UpdaterProgram, StartsTheNewLauncherWhenTheFinalizingCopyCannotBeMade) {
  const std::string new_updater = testing::read_file(UPDATER_PROGRAM) + "new updater";
  testing::write_zip(package_, {{"launcher", new_launcher_, 0755}, {"updater", new_updater, 0755}});
  const fs::path swap = install_ / "updater.swap";
  testing::write_file(swap, "read-only");
  testing::ReadOnlyMount read_only(swap);
  if (!read_only.mounted()) GTEST_SKIP() << "cannot mount a file read-only here";

  auto finished = run_updater(install_args());
  const std::string failure =
      "Failed to create updater finalizer " + swap.string() + ": Read-only file system";
  expect_failed(finished, failure);
  EXPECT_EQ(log(), (std::vector<std::string>{
                       started_line(), "Extracting package " + package_.string(),
                       "Copying package contents into " + install_.string(),
                       "Staged updater replacement detected. Spawning updater finalizer.",
                       "Install attempt failed: " + failure,
                       "Restarting launcher without the finalizing copy: " + launcher_.string()}));
  EXPECT_EQ(launcher_starts(), std::vector<std::string>{"start args=0"});
  // Compared as a truth value: a program's bytes make an unreadable failure message.
  EXPECT_TRUE(testing::read_file(launcher_) == new_launcher_);
  EXPECT_TRUE(testing::read_file(install_ / "updater.new") == new_updater);
  EXPECT_FALSE(fs::exists(package_));
}

TEST_F(UpdaterProgram, FinalizerThatGivesUpStillStartsTheLauncher) {
  fs::copy_file(UPDATER_PROGRAM, install_ / "updater.swap");
  fs::create_directories(install_ / "updater.new");

  auto finished = run_finalizer();
  EXPECT_EQ(finished.exit_code, 1);
  EXPECT_EQ(finished.standard_error, "Updater failed: Timed out finalizing updater replacement\n");
  const std::vector<std::string> lines = log();
  ASSERT_EQ(lines.size(), 122u);
  EXPECT_EQ(lines[120], "Finalizer attempt 120 failed: Staged updater " +
                            (install_ / "updater.new").string() + " is not a regular file");
  EXPECT_EQ(lines[121], "Restarting launcher after finalizing failed: " + launcher_.string());
  EXPECT_EQ(launcher_starts(), std::vector<std::string>{"start args=0"});
}

// An install folder in which the player's account cannot put the staged updater in place.
struct UnreplaceableUpdater {
  const char* label;
  // Makes it so in `install`; false where this machine cannot.
  bool (*prepare)(const fs::path& install);
  const char* cause;
};

class FinalizerWithAnUnreplaceableUpdater
    : public UpdaterProgram,
      public ::testing::WithParamInterface<UnreplaceableUpdater> {};

// No wait lets the account replace the updater: the finalizing copy stops after one attempt, and
// the launcher still starts, beside the old updater.
TEST_P(FinalizerWithAnUnreplaceableUpdater, StopsAtOnceAndStillStartsTheLauncher) {
  fs::copy_file(UPDATER_PROGRAM, install_ / "updater.swap");
  testing::write_file(install_ / "updater.new", "new updater");
  const std::string old_updater = testing::read_file(install_ / "updater");
  if (!GetParam().prepare(install_)) GTEST_SKIP() << "needs root to act as a second user";

  auto finished = run_finalizer(launcher::testing::as_player());
  fs::permissions(install_, fs::perms::owner_all);
  const std::string target = (install_ / "updater").string();
  const std::string failure =
      "Failed to replace updater " + target + ": " + std::string(GetParam().cause);
  expect_failed(finished, failure);
  EXPECT_EQ(log(), (std::vector<std::string>{
                       "Finalizer started. staged_updater=" + (install_ / "updater.new").string() +
                           " updater_target=" + target + " restart=" + launcher_.string(),
                       "Finalizer attempt 1 failed: " + failure,
                       "Restarting launcher after finalizing failed: " + launcher_.string()}));
  EXPECT_EQ(launcher_starts(), std::vector<std::string>{"start args=0"});
  // Compared as a truth value: a program's bytes make an unreadable failure message.
  EXPECT_TRUE(testing::read_file(install_ / "updater") == old_updater);
  EXPECT_EQ(testing::read_file(install_ / "updater.new"), "new updater");
}

INSTANTIATE_TEST_SUITE_P(
    InstallFolders, FinalizerWithAnUnreplaceableUpdater,
    ::testing::Values(
        // Installed by another account: the log, the launcher's record of its starts and the
        // update lock that the launcher made are open to the player, the folder is not.
        UnreplaceableUpdater{
            "folder_the_player_cannot_write",
            [](const fs::path& install) {
              for (const char* name : {"updater.log", "launcher-starts.txt", "update.lock"}) {
                testing::write_file(install / name, "");
                fs::permissions(install / name, fs::perms{0666});
              }
              fs::permissions(install, fs::perms{0555});
              return true;
            },
            "Permission denied"},
        // A shared folder whose sticky bit keeps the other account's updater from the player.
        UnreplaceableUpdater{"sticky_folder_with_another_users_updater",
                             [](const fs::path& install) {
                               if (::geteuid() != 0) return false;
                               for (const fs::path& path : {install, install / "updater"}) {
                                 if (::chown(path.c_str(), 65534, 65534) != 0) return false;
                               }
                               fs::permissions(install, fs::perms::all | fs::perms::sticky_bit);
                               return true;
                             },
                             "Operation not permitted"}),
    [](const ::testing::TestParamInfo<UnreplaceableUpdater>& info) { return info.param.label; });

TEST_F(UpdaterProgram, InstallsThePackageItOpenedEvenWhenAnotherIsPutUnderItsName) {
  auto running = launcher::start_process(launcher_, {"--hold-until", let_go_.string()}, install_);
  ASSERT_TRUE(running.ok()) << running.error();
  ASSERT_TRUE(testing::wait_until([&] { return launcher_starts().size() == 1; }));
  testing::write_zip(package_, {{"launcher", new_launcher_, 0755}});
  const fs::path swapped = temp_.path() / "swapped.zip";
  testing::write_zip(swapped, {{"launcher", new_launcher_ + " swapped", 0755}});

  // Once the first attempt has read the package, another file takes its name; only then does
  // the launcher end.
  testing::LetGoWhen ends(let_go_, [&] {
    if (log().size() < 4) return false;
    fs::rename(swapped, package_);
    return true;
  });
  auto finished = run_updater(install_args());
  EXPECT_EQ(finished.exit_code, 0) << finished.standard_error;
  EXPECT_EQ(log()[3], "Install attempt failed: Failed to remove old file " + launcher_.string() +
                          ": Text file busy");
  // Compared as a truth value: a program's bytes make an unreadable failure message.
  EXPECT_TRUE(testing::read_file(launcher_) == new_launcher_) << "not the package first opened";
}

TEST_F(UpdaterProgram, TheProgramsStayRunnableAndNoFileBecomesWritableByOthers) {
  const std::string new_updater = testing::read_file(UPDATER_PROGRAM) + "new updater";
  // The two programs without recorded modes, as an archiver on Windows stores them.
  testing::write_zip(package_, {{"launcher", new_launcher_},
                                {"updater", new_updater},
                                {"tool.sh", "t", 0777},
                                {"shared.txt", "s", 0666},
                                {"private.txt", "p", 0600},
                                {"plain.txt", "n"},
                                {"setuid", "u", 04755}});

  auto finished = run_updater(install_args());
  EXPECT_EQ(finished.exit_code, 0) << finished.standard_error;
  EXPECT_TRUE(testing::wait_until([&] { return !fs::exists(install_ / "updater.swap"); }));
  EXPECT_TRUE(testing::wait_until([&] { return !launcher_starts().empty(); }));
  const std::pair<const char*, unsigned> expected[] = {
      {"launcher", 0755},    {"updater", 0755},   {"tool.sh", 0755}, {"shared.txt", 0644},
      {"private.txt", 0600}, {"plain.txt", 0644}, {"setuid", 0755},
  };
  for (const auto& [name, mode] : expected) {
    EXPECT_EQ(static_cast<unsigned>(fs::status(install_ / name).permissions()), mode) << name;
  }
  EXPECT_TRUE(testing::read_file(install_ / "updater") == new_updater);
}

TEST_F(UpdaterProgram, ReplacesItselfThroughTheFinalizingCopy) {
  const std::string new_updater = testing::read_file(UPDATER_PROGRAM) + "new updater";
  testing::write_zip(package_, {{"launcher", new_launcher_, 0755}, {"updater", new_updater, 0755}});

  auto finished = run_updater(install_args());
  EXPECT_EQ(finished.exit_code, 0);
  EXPECT_EQ(finished.standard_error, "");
  // The clean-up script removes the copy and itself about two seconds after the copy ended.
  EXPECT_TRUE(testing::wait_until([&] {
    return !fs::exists(install_ / "updater.swap") &&
           !fs::exists(install_ / "cleanup_updater_swap.sh");
  }));
  EXPECT_EQ(testing::read_file(install_ / "updater"), new_updater);
  EXPECT_FALSE(fs::exists(install_ / "updater.new"));
  EXPECT_EQ(testing::read_file(launcher_), new_launcher_);
  EXPECT_TRUE(testing::wait_until([&] { return !launcher_starts().empty(); }));
  EXPECT_EQ(launcher_starts(), std::vector<std::string>{"start args=0"});

  // The two processes' lines interleave; each one's own lines keep their order.
  const fs::path swap = install_ / "updater.swap";
  const std::regex finalizer_line("^(Finalizer|Restarting launcher from|Scheduling cleanup).*");
  const std::regex busy_line(
      "^Finalizer attempt [0-9]+ failed: Failed to remove existing updater " +
      std::regex_replace((install_ / "updater").string(), std::regex(R"([.^$|()\[\]{}*+?\\])"),
                         R"(\$&)") +
      ": Text file busy$");
  std::vector<std::string> install_lines, finalizer_lines;
  for (const std::string& line : log()) {
    if (!std::regex_match(line, finalizer_line)) {
      install_lines.push_back(line);
    } else if (!std::regex_match(line, busy_line)) {
      finalizer_lines.push_back(line);
    }
  }
  ASSERT_EQ(install_lines.size(), 7u);
  EXPECT_EQ(install_lines[4], "Launching updater finalizer " + swap.string());
  EXPECT_TRUE(
      std::regex_match(install_lines[5], std::regex("^Updater finalizer spawned with pid [0-9]+$")))
      << install_lines[5];
  install_lines.erase(install_lines.begin() + 5);
  EXPECT_EQ(install_lines, (std::vector<std::string>{
                               started_line(), "Extracting package " + package_.string(),
                               "Copying package contents into " + install_.string(),
                               "Staged updater replacement detected. Spawning updater finalizer.",
                               "Launching updater finalizer " + swap.string(),
                               "Update install completed successfully."}));
  EXPECT_EQ(finalizer_lines,
            (std::vector<std::string>{
                "Finalizer started. staged_updater=" + (install_ / "updater.new").string() +
                    " updater_target=" + (install_ / "updater").string() +
                    " restart=" + launcher_.string(),
                "Restarting launcher from " + launcher_.string(),
                "Scheduling cleanup of " + swap.string(), "Finalizer completed successfully."}));
}

// The finalizing copy's clean-up runs with whatever search path the launcher was started with.
class FinalizerCleanUpWithSearchPath : public UpdaterProgram,
                                       public ::testing::WithParamInterface<const char*> {};

TEST_P(FinalizerCleanUpWithSearchPath, StillRemovesTheCopyAndTheScript) {
  const std::string new_updater = testing::read_file(UPDATER_PROGRAM) + "new updater";
  testing::write_zip(package_, {{"launcher", new_launcher_, 0755}, {"updater", new_updater, 0755}});

  auto finished = testing::run_program(install_ / "updater", install_args(), tmp_, {GetParam()});
  EXPECT_EQ(finished.exit_code, 0) << finished.standard_error;
  EXPECT_TRUE(testing::wait_until([&] {
    return !fs::exists(install_ / "updater.swap") &&
           !fs::exists(install_ / "cleanup_updater_swap.sh");
  }));
  EXPECT_TRUE(testing::read_file(install_ / "updater") == new_updater);
  EXPECT_TRUE(testing::wait_until([&] { return !launcher_starts().empty(); }));
  for (const std::string& line : log()) EXPECT_FALSE(line.starts_with("Updater cleanup")) << line;
}

INSTANTIATE_TEST_SUITE_P(SearchPaths, FinalizerCleanUpWithSearchPath,
                         ::testing::Values("PATH=", "PATH=/nonexistent:relative/dir"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                           return info.index == 0 ? "empty" : "missing_and_relative_folders";
                         });

TEST_F(UpdaterProgram, FinalizerWaitsForTheOldUpdaterToEnd) {
  // The stand-in plays the old updater, still running from "updater".
  fs::remove(install_ / "updater");
  fs::copy_file(UPDATER_STAND_IN, install_ / "updater");
  fs::copy_file(UPDATER_PROGRAM, install_ / "updater.swap");
  testing::write_file(install_ / "updater.new", "new updater");
  auto running =
      launcher::start_process(install_ / "updater", {"--hold-until", let_go_.string()}, install_);
  ASSERT_TRUE(running.ok()) << running.error();
  ASSERT_TRUE(testing::wait_until(
      [&] { return testing::read_lines(install_ / "updater-starts.txt").size() == 1; }));

  // The old updater ends once the first attempt has found its file busy.
  testing::LetGoWhen ends(let_go_, [&] { return log().size() >= 2; });
  auto finished = run_finalizer();
  EXPECT_EQ(finished.exit_code, 0) << finished.standard_error;
  const std::vector<std::string> lines = log();
  ASSERT_GE(lines.size(), 5u);
  EXPECT_EQ(lines[1], "Finalizer attempt 1 failed: Failed to remove existing updater " +
                          (install_ / "updater").string() + ": Text file busy");
  EXPECT_EQ(
      std::vector<std::string>(lines.end() - 3, lines.end()),
      (std::vector<std::string>{"Restarting launcher from " + launcher_.string(),
                                "Scheduling cleanup of " + (install_ / "updater.swap").string(),
                                "Finalizer completed successfully."}));
  EXPECT_EQ(testing::read_file(install_ / "updater"), "new updater");
  EXPECT_TRUE(testing::wait_until([&] { return launcher_starts().size() == 1; }));
}

TEST_F(UpdaterProgram, FinishesAReplacementOfItselfCutShortBeforeInstalling) {
  // Killed between the old updater's end and the new one's arrival: only "updater.new" is left,
  // complete, beside the finalizing copy.
  const std::string new_updater = testing::read_file(UPDATER_PROGRAM) + "new updater";
  fs::rename(install_ / "updater", install_ / "updater.swap");
  testing::write_file(install_ / "updater.new", new_updater);
  fs::permissions(install_ / "updater.new", fs::perms::owner_all);
  // A package the updater refuses at once: it never gets as far as its finalizing copy.
  testing::write_zip(package_, {{"updater.new", "hostile"}});

  auto finished = testing::run_program(UPDATER_PROGRAM, install_args(), tmp_);
  EXPECT_EQ(finished.exit_code, 1);
  EXPECT_TRUE(testing::read_file(install_ / "updater") == new_updater);
  EXPECT_FALSE(fs::exists(install_ / "updater.new"));
  EXPECT_FALSE(fs::exists(fs::symlink_status(install_ / "updater.swap")));
  const std::vector<std::string> lines = log();
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[1], "Finished the interrupted replacement of " + (install_ / "updater").string());
}

// A finalizing copy killed after it put the new updater in place, before its clean-up script
// ran, leaves itself and the script: the next run removes both, but never through a link.
TEST_F(UpdaterProgram, ALaterRunRemovesTheFinalizingCopyAndScriptAKilledOneLeft) {
  const fs::path swap = install_ / "updater.swap";
  const fs::path script = install_ / "cleanup_updater_swap.sh";
  const fs::path outside = temp_.path() / "outside";
  for (const bool linked : {false, true}) {
    SCOPED_TRACE(linked ? "links" : "plain files");
    if (linked) {
      testing::write_file(outside / "swap", "outside");
      testing::write_file(outside / "script", "outside");
      fs::create_symlink(outside / "swap", swap);
      fs::create_symlink(outside / "script", script);
    } else {
      fs::copy_file(install_ / "updater", swap);
      testing::write_file(script, "#!/bin/sh\n");
    }
    testing::write_zip(package_, {{"launcher", new_launcher_, 0755}});

    auto finished = run_updater(install_args());
    EXPECT_EQ(finished.exit_code, 0) << finished.standard_error;
    EXPECT_EQ(fs::is_symlink(swap), linked);
    EXPECT_EQ(fs::is_symlink(script), linked);
    EXPECT_EQ(fs::exists(fs::symlink_status(swap)), linked);
    EXPECT_EQ(fs::exists(fs::symlink_status(script)), linked);
  }
  EXPECT_EQ(testing::read_file(outside / "swap"), "outside");
  EXPECT_EQ(testing::read_file(outside / "script"), "outside");
}

// "d/" `levels` times, then a file.
std::string nested(int levels) {
  std::string name;
  for (int level = 0; level < levels; ++level) name += "d/";
  return name + "deep.txt";
}

TEST_F(UpdaterProgram, InstallsDeepPathsAndNamesAsLongAsTheSystemTakes) {
  // With ".update-" and the longest process id beside it, the file's successor takes the 255
  // bytes a name may have; a folder has no successor.
  const std::string longest_file(kLongestInstalledName, 'n');
  const std::string longest_folder(255, 'f');
  testing::write_zip(package_, {{"launcher", new_launcher_, 0755},
                                {"./", ""},
                                {nested(100), "deep"},
                                {longest_file, "long"},
                                {longest_folder + "/x.txt", "x"}});

  auto finished = run_updater(install_args());
  EXPECT_EQ(finished.exit_code, 0) << finished.standard_error;
  EXPECT_EQ(testing::read_file(install_ / nested(100)), "deep");
  EXPECT_EQ(testing::read_file(install_ / longest_file), "long");
  EXPECT_EQ(testing::read_file(install_ / longest_folder / "x.txt"), "x");
  EXPECT_TRUE(testing::wait_until([&] { return !launcher_starts().empty(); }));
}

TEST_F(UpdaterProgram, AnUpdaterBelowTheTopIsJustAFileOfItsFolder) {
  const std::string old_updater = testing::read_file(install_ / "updater");
  testing::write_zip(package_, {{"launcher", new_launcher_, 0755}, {"sub/updater", "tool", 0644}});

  auto finished = run_updater(install_args());
  EXPECT_EQ(finished.exit_code, 0) << finished.standard_error;
  EXPECT_EQ(testing::read_file(install_ / "sub" / "updater"), "tool");
  EXPECT_TRUE(testing::read_file(install_ / "updater") == old_updater);
  EXPECT_FALSE(fs::exists(install_ / "updater.new"));
  EXPECT_EQ(log().at(3), "Restarting launcher directly: " + launcher_.string());
  EXPECT_TRUE(testing::wait_until([&] { return !launcher_starts().empty(); }));
}

TEST_F(UpdaterProgram, ALaterRunRemovesWhatAKilledRunLeftAndNothingElse) {
  auto running = launcher::start_process(launcher_, {"--hold-until", let_go_.string()}, install_);
  ASSERT_TRUE(running.ok()) << running.error();
  ASSERT_TRUE(testing::wait_until([&] { return launcher_starts().size() == 1; }));
  testing::write_zip(package_, {{"launcher", new_launcher_, 0755},
                                {"data/readme.txt", "new"},
                                {"data/a.txt", "a"},
                                {"data/b.txt", "b"},
                                {"data/d.txt", "d"},
                                {"linked/c.txt", "c"}});
  const fs::path outside = temp_.path() / "outside";
  testing::write_file(outside / "file.txt", "outside");
  fs::create_directory_symlink(outside, install_ / "linked");
  // Killed while it waits for the launcher: its extraction folder is full by then.
  const pid_t killed = testing::start_program(install_ / "updater", install_args(), tmp_);
  ASSERT_GT(killed, 0);
  ASSERT_TRUE(testing::wait_until([&] { return log().size() >= 4; }));
  ::kill(killed, SIGKILL);
  ASSERT_EQ(::waitpid(killed, nullptr, 0), killed);
  const std::string dead = std::to_string(killed);
  ASSERT_EQ(fs::directory_iterator(tmp_)->path().filename().string().rfind(
                "launcher-update-extract-" + dead + "-", 0),
            0u);
  // What a run killed while it puts new files in place leaves beside the old ones.
  testing::write_file(install_ / ("launcher.update-" + dead), "half a launcher");
  testing::write_file(install_ / "data" / ("readme.txt.update-" + dead), "half");
  testing::write_file(install_ / ("updater.new.update-" + dead), "half an updater");
  // Look-alikes, each kept: a running process's, a folder, links, names the updater never gives,
  // and other programs' files in a shared folder that end like a successor but belong to no
  // entry of the package, below a link or not.
  const std::string alive = std::to_string(::getpid());
  std::vector<fs::path> kept = {
      install_ / ("launcher.update-" + alive),
      install_ / ("launcher.update-" + dead + "x"),
      install_ / "data" / ("a.txt.update-" + dead),
      install_ / "data" / ("b.txt.update-" + dead),
      install_ / ("notes.update-" + dead),
      install_ / "sub" / ("changelog.update-" + dead),
      install_ / "sub" / ("launcher.update-" + dead),
      tmp_ / ("launcher-update-extract-" + alive + "-abcdef"),
      tmp_ / ("launcher-update-extract-" + dead + "-linked"),
      tmp_ / ("launcher-update-extract-" + dead + "-file00"),
      tmp_ / ("launcher-update-extract-" + dead + "-toolong"),
      tmp_ / ("launcher-update-extract-" + dead),
  };
  testing::write_file(kept[0], "a running update's");
  testing::write_file(kept[1], "not a process id");
  testing::write_file(kept[2] / "inside.txt", "a folder");
  fs::create_symlink(outside / "file.txt", kept[3]);
  testing::write_file(kept[4], "another program's");
  testing::write_file(kept[5], "another program's");
  testing::write_file(kept[6], "not where the package puts a launcher");
  testing::write_file(kept[7] / "inside.txt", "a running update's");
  fs::create_directory_symlink(outside, kept[8]);
  testing::write_file(kept[9], "a file");
  fs::create_directories(kept[10]);
  fs::create_directories(kept[11]);
  // Reached through a link to a folder where the package puts "linked/c.txt".
  const fs::path beyond_link = outside / ("c.txt.update-" + dead);
  testing::write_file(beyond_link, "outside");
  const passwd* nobody = ::getpwnam("nobody");
  if (::geteuid() == 0 && nobody != nullptr) {
    // Of the right name and type, but another user's.
    const fs::path foreign_file = install_ / "data" / ("d.txt.update-" + dead);
    const fs::path foreign_folder = tmp_ / ("launcher-update-extract-" + dead + "-nobody");
    testing::write_file(foreign_file, "another user's");
    fs::create_directories(foreign_folder);
    for (const fs::path& foreign : {foreign_file, foreign_folder}) {
      ASSERT_EQ(::chown(foreign.c_str(), nobody->pw_uid, nobody->pw_gid), 0);
      kept.push_back(foreign);
    }
  }
  testing::write_file(let_go_, "");

  auto finished = run_updater(install_args());
  EXPECT_EQ(finished.exit_code, 0) << finished.standard_error;
  auto names_the_killed_run = [&](const fs::path& item) {
    const std::string name = item.filename().string();
    return name.starts_with("launcher-update-extract-" + dead) ||
           name.find(".update-" + dead) != std::string::npos;
  };
  std::vector<fs::path> left;
  for (const fs::path& folder : {install_, tmp_}) {
    for (const auto& item : fs::recursive_directory_iterator(folder)) {
      if (names_the_killed_run(item.path())) left.push_back(item);
    }
  }
  std::sort(left.begin(), left.end());
  std::vector<fs::path> expected;
  std::copy_if(kept.begin(), kept.end(), std::back_inserter(expected), names_the_killed_run);
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(left, expected);
  for (const fs::path& look_alike : kept) EXPECT_TRUE(fs::exists(fs::symlink_status(look_alike)));
  EXPECT_EQ(testing::read_file(outside / "file.txt"), "outside");
  EXPECT_EQ(testing::read_file(beyond_link), "outside");
  EXPECT_EQ(testing::read_file(install_ / "data" / "readme.txt"), "new");
}

// Every file below `folder` with its bytes and access bits.
std::map<std::string, std::pair<std::string, fs::perms>> snapshot(const fs::path& folder) {
  std::map<std::string, std::pair<std::string, fs::perms>> files;
  for (const auto& item : fs::recursive_directory_iterator(folder)) {
    files[item.path().lexically_relative(folder).string()] = {
        item.is_regular_file() ? testing::read_file(item.path()) : "(folder)",
        item.symlink_status().permissions()};
  }
  return files;
}

struct HostilePackage {
  const char* label;
  // Writes the package to `package`; `launcher` is a runnable launcher's bytes.
  std::function<void(const fs::path& package, const std::string& launcher)> make;
  // The refusal; "{install}" stands for the install folder.
  std::string refusal;
  // Puts what the package meets into the install folder.
  std::function<void(const fs::path& install)> prepare = [](const fs::path&) {};
};

class UpdaterRefusesPackage : public UpdaterProgram,
                              public ::testing::WithParamInterface<HostilePackage> {};

TEST_P(UpdaterRefusesPackage, AtOnceLeavingTheOldInstallWholeAndStartingTheOldLauncherAgain) {
  testing::write_file(install_ / "data" / "readme.txt", "old readme");
  testing::write_file(install_ / "updater.log", "an earlier run\n");
  GetParam().prepare(install_);
  GetParam().make(package_, new_launcher_);
  const std::string package_bytes = testing::read_file(package_);
  const auto before = snapshot(install_);
  const std::string refusal = filled_in(GetParam().refusal, "install", install_);

  auto finished = run_updater(install_args());
  expect_failed(finished, refusal);
  EXPECT_EQ(log(), (std::vector<std::string>{
                       "an earlier run", started_line(), "Extracting package " + package_.string(),
                       "Install attempt failed: " + refusal,
                       "Restarting launcher after the failed install: " + launcher_.string()}));
  // The run ends once every process it started has: the old launcher has recorded its start.
  EXPECT_EQ(launcher_starts(), std::vector<std::string>{"start args=0"});
  auto after = snapshot(install_);
  after.erase("updater.log");
  after.erase("launcher-starts.txt");
  // Made by the updater, which takes the install folder's lock before anything else.
  after.erase(std::string(launcher::kInstallLockName));
  auto expected = before;
  expected.erase("updater.log");
  // Compared as a truth value: a program's bytes make an unreadable failure message.
  EXPECT_TRUE(after == expected) << "the install folder changed";
  EXPECT_TRUE(testing::read_file(package_) == package_bytes) << "the package was not kept";
  EXPECT_TRUE(temp_folder_empty());
  // Both programs still start: the updater answers its command line, the launcher records itself.
  EXPECT_EQ(run_updater({}).standard_error, "Updater failed: Missing argument --package\n");
  auto started = launcher::start_process(launcher_, {}, install_);
  ASSERT_TRUE(started.ok()) << started.error();
  EXPECT_TRUE(testing::wait_until([&] { return launcher_starts().size() == 2; }));
}

using testing::tampering::declare_size;
using testing::tampering::header_offset;
using testing::tampering::set_header_offset;

// A new launcher first, so that an install that goes wrong later would already have replaced it,
// then `names`.
std::function<void(const fs::path&, const std::string&)> package_with(
    std::vector<std::string> names) {
  return [names](const fs::path& package, const std::string& launcher) {
    std::vector<testing::ZipItem> items = {{"launcher", launcher, 0755}};
    for (const std::string& name : names) items.push_back({name, name.ends_with('/') ? "" : "new"});
    testing::write_zip(package, items);
  };
}

INSTANTIATE_TEST_SUITE_P(
    Packages, UpdaterRefusesPackage,
    ::testing::Values(
        HostilePackage{"staged_updater",
                       [](const fs::path& package, const std::string& launcher) {
                         testing::write_zip(
                             package, {{"launcher", launcher, 0755}, {"updater.new", "#!/bin/sh"}});
                       },
                       "Update package contains a name reserved for the updater: updater.new"},
        HostilePackage{"updater_log",
                       [](const fs::path& package, const std::string& launcher) {
                         testing::write_zip(
                             package, {{"launcher", launcher, 0755}, {"updater.log", "forged"}});
                       },
                       "Update package contains a name reserved for the updater: updater.log"},
        // A file renamed over the lock would leave the lock on the file it replaced, and a second
        // install could take the new one.
        HostilePackage{"update_lock",
                       [](const fs::path& package, const std::string& launcher) {
                         testing::write_zip(
                             package, {{"launcher", launcher, 0755}, {"update.lock", "forged"}});
                       },
                       "Update package contains a name reserved for the updater: update.lock"},
        HostilePackage{
            "swap_copy",
            [](const fs::path& package, const std::string& launcher) {
              testing::write_zip(package, {{"launcher", launcher, 0755}, {"updater.swap", "x"}});
            },
            "Update package contains a name reserved for the updater: updater.swap"},
        HostilePackage{
            "nul_in_name_behind_an_empty_end_record",
            [](const fs::path& package, const std::string& launcher) {
              testing::write_zip(package, {{"launcher", launcher, 0755}, {"evil|.txt", "x"}});
              testing::tampering::put_nul_in_name(package, "evil|.txt");
              testing::tampering::hide_behind_an_empty_end_record(package);
            },
            "Update package contains more than one central directory"},
        HostilePackage{"duplicate_name",
                       [](const fs::path& package, const std::string& launcher) {
                         testing::write_zip(package, {{"launcher", launcher, 0755},
                                                      {"data/readme.txt", "first"},
                                                      {"data/readme.txx", "second"}});
                         testing::tampering::rename_entry(package, "readme.txx", "readme.txt");
                       },
                       "Update package contains a duplicate name: data/readme.txt"},
        HostilePackage{"bomb_past_the_cap",
                       [](const fs::path& package, const std::string& launcher) {
                         testing::write_zip(package, {{"launcher", launcher, 0755},
                                                      {"zeros-1.bin", std::string(4096, '\0')},
                                                      {"zeros-2.bin", std::string(4096, '\0')}});
                         declare_size(package, "zeros-1.bin", 0xfff00000);
                         declare_size(package, "zeros-2.bin", 0xfff00000);
                       },
                       "Update package is too large: more than 4294967296 bytes unpacked"},
        HostilePackage{"records_sharing_one_entry",
                       [](const fs::path& package, const std::string& launcher) {
                         const std::string zeros(1 << 20, '\0');
                         testing::write_zip(package, {{"launcher", launcher, 0755},
                                                      {"zeros-0.bin", zeros},
                                                      {"zeros-1.bin", zeros},
                                                      {"zeros-2.bin", zeros}});
                         const auto shared = header_offset(package, "zeros-0.bin");
                         set_header_offset(package, "zeros-1.bin", shared);
                         set_header_offset(package, "zeros-2.bin", shared);
                       },
                       "Update package contains entries that share data: zeros-0.bin and "
                       "zeros-1.bin"},
        HostilePackage{
            "file_where_the_install_has_a_folder", package_with({"zzdocs"}),
            "Update package puts a file where the install folder has a folder: "
            "{install}/zzdocs",
            [](const fs::path& install) { testing::write_file(install / "zzdocs" / "x", "kept"); }},
        HostilePackage{
            "new_updater_where_the_install_has_a_folder", package_with({"updater"}),
            "Update package puts a file where the install folder has a folder: "
            "{install}/updater.new",
            [](const fs::path& install) { fs::create_directories(install / "updater.new"); }},
        HostilePackage{
            "folder_where_the_install_has_a_file", package_with({"docs/"}),
            "Update package puts a folder where the install folder has a file: "
            "{install}/docs",
            [](const fs::path& install) { testing::write_file(install / "docs", "kept"); }},
        HostilePackage{
            "file_below_a_file_of_the_install", package_with({"docs/a/b/notes.txt"}),
            "Update package puts a folder where the install folder has a file: "
            "{install}/docs/a",
            [](const fs::path& install) { testing::write_file(install / "docs" / "a", "kept"); }},
        HostilePackage{"file_then_a_file_below_it", package_with({"docs/a", "docs/a/b"}),
                       "Update package puts a file where it also puts a folder: docs/a and "
                       "docs/a/b"},
        HostilePackage{"file_below_then_the_file_in_other_letter_case",
                       package_with({"m/n/o/p.txt", "M/N"}),
                       "Update package puts a file where it also puts a folder: M/N and "
                       "m/n/o/p.txt"},
        HostilePackage{"file_in_place_of_the_install_folder", package_with({"x/.."}),
                       "Update package puts a file in place of the install folder: x/.."},
        HostilePackage{
            "path_of_2100_levels", package_with({nested(2100)}),
            "Update package contains a path too long to install in {install}: " + nested(2100)},
        HostilePackage{"name_one_byte_past_the_limit",
                       package_with({std::string(kLongestInstalledName + 1, 'n')}),
                       "Update package contains a name too long to install in {install}: " +
                           std::string(kLongestInstalledName + 1, 'n')}),
    [](const ::testing::TestParamInfo<HostilePackage>& info) { return info.param.label; });

TEST_F(UpdaterProgram, GivesUpAfterAllAttemptsOnATruncatedPackageAndStartsTheOldLauncher) {
  testing::write_zip(package_, {{"launcher", new_launcher_, 0755}});
  fs::resize_file(package_, fs::file_size(package_) - 30);
  const std::string package_bytes = testing::read_file(package_);

  const auto start = std::chrono::steady_clock::now();
  auto finished = run_updater(install_args());
  const auto elapsed = std::chrono::steady_clock::now() - start;

  const std::string failure = "Failed to read update package ZIP: Not a zip archive";
  expect_failed(finished, failure);
  std::vector<std::string> expected_log = {started_line()};
  for (int attempt = 0; attempt < 120; ++attempt) {
    expected_log.push_back("Extracting package " + package_.string());
    expected_log.push_back("Install attempt failed: " + failure);
  }
  expected_log.push_back("Restarting launcher after the failed install: " + launcher_.string());
  EXPECT_EQ(log(), expected_log);
  EXPECT_GE(elapsed, std::chrono::milliseconds(120 * 250));
  EXPECT_LT(elapsed, std::chrono::seconds(90));
  EXPECT_EQ(testing::read_file(package_), package_bytes);
  EXPECT_TRUE(temp_folder_empty());
  // The old launcher is still in place and starts again.
  EXPECT_EQ(launcher_starts(), std::vector<std::string>{"start args=0"});
}

}  // namespace
}  // namespace updater
