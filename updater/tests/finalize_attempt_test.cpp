/*
 * Runs finalize_attempt on real files in a temporary folder and checks what it returns, what lies
 * on disk afterwards and which lines the log holds. inputs_in lays out one install folder, a fresh
 * FinalizeState goes into the first attempt, and one test passes the same state to a second
 * attempt. A successful attempt leaves two things running in other processes, the launcher and a
 * clean-up script, so the tests poll for their traces with wait_until instead of checking at once.
 * FolderChanges records the order of renames, which the final contents of a folder cannot show.
 */
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <array>

#include "test_support.hpp"
#include "updater/finalize.hpp"

namespace updater {
namespace {

namespace fs = std::filesystem;
using testing::TempFolder;

// Characters that would change what a shell script does if the path were not quoted.
constexpr const char* kHostileFolderName = "inst 'q' $(touch INJECTED) ;x \"y\" `touch T`";

// The members are filled by position: staged updater, its target, install folder, launcher, the
// finalizer's own copy, log. Several are plain paths, so swapping two would still compile and send
// the attempt to the wrong file.
FinalizeInputs inputs_in(const fs::path& install) {
  return {install / "updater.new", install / "updater",      install,
          install / "launcher",    install / "updater.swap", install / "updater.log"};
}

TEST(FinalizeAttempt, FailsWhenNothingIsStaged) {
  TempFolder temp;
  const FinalizeInputs inputs = inputs_in(temp.path());
  testing::write_file(inputs.updater_target, "old updater");

  FinalizeState state;
  auto finalized = finalize_attempt(inputs, state);
  ASSERT_FALSE(finalized.ok());
  EXPECT_EQ(finalized.error(), "Staged updater missing at " + inputs.staged_updater.string());
  EXPECT_EQ(testing::read_file(inputs.updater_target), "old updater");
  // No log file at all shows that the check for the staged updater comes before the first log
  // line.
  EXPECT_FALSE(fs::exists(inputs.log));
}

TEST(FinalizeAttempt, MovesOnlyARegularFile) {
  TempFolder temp;
  const FinalizeInputs inputs = inputs_in(temp.path());
  testing::write_file(inputs.updater_target, "old updater");
  testing::write_file(temp.path() / "elsewhere", "someone's file");
  // The link has to come first, since the folder case starts by removing it. fs::remove deletes
  // the link and not what it points to, so "elsewhere" is still there to be checked in the second
  // round.
  for (const bool as_link : {true, false}) {
    if (as_link) {
      // The link leads to a regular file, so a check that followed links would accept it and move
      // the link into place.
      fs::create_symlink(temp.path() / "elsewhere", inputs.staged_updater);
    } else {
      fs::remove(inputs.staged_updater);
      fs::create_directory(inputs.staged_updater);
    }
    FinalizeState state;
    auto finalized = finalize_attempt(inputs, state);
    ASSERT_FALSE(finalized.ok());
    EXPECT_EQ(finalized.error(),
              "Staged updater " + inputs.staged_updater.string() + " is not a regular file");
    EXPECT_EQ(testing::read_file(inputs.updater_target), "old updater");
    EXPECT_EQ(testing::read_file(temp.path() / "elsewhere"), "someone's file");
  }
}

TEST(FinalizeAttempt, MovesTheStagedUpdaterStartsTheLauncherAndDeletesItsOwnCopyLater) {
  TempFolder temp;
  const fs::path install = temp.path() / kHostileFolderName;
  const FinalizeInputs inputs = inputs_in(install);
  // This write comes before copy_file because the install folder does not exist yet and copy_file
  // makes no missing parent folders.
  testing::write_file(inputs.staged_updater, "new updater");
  testing::write_file(inputs.own_executable, "finalizing copy");
  fs::copy_file(UPDATER_STAND_IN, inputs.launcher);
  // No "updater" at the target: the staged file is simply renamed.

  FinalizeState state;
  auto finalized = finalize_attempt(inputs, state);
  ASSERT_TRUE(finalized.ok()) << finalized.error();
  EXPECT_EQ(testing::read_file(inputs.updater_target), "new updater");
  EXPECT_FALSE(fs::exists(inputs.staged_updater));
  EXPECT_EQ(testing::read_lines(inputs.log),
            (std::vector<std::string>{"Restarting launcher from " + inputs.launcher.string(),
                                      "Scheduling cleanup of " + inputs.own_executable.string()}));
  // The launcher writes its file from its own process, so the test waits for the line itself; the
  // file could exist for a moment while still empty.
  EXPECT_TRUE(testing::wait_until(
      [&] { return testing::read_lines(install / "launcher-starts.txt").size() == 1; }));
  EXPECT_EQ(testing::read_lines(install / "launcher-starts.txt"),
            std::vector<std::string>{"start args=0"});

  const fs::path script = install / "cleanup_updater_swap.sh";
  EXPECT_TRUE(fs::exists(inputs.own_executable));  // the script pauses before deleting
  // Waiting for both files to go means the script has run to its end. The checks for injected
  // files below would prove nothing before that.
  EXPECT_TRUE(testing::wait_until(
      [&] { return !fs::exists(inputs.own_executable) && !fs::exists(script); }));
  EXPECT_EQ(testing::read_file(inputs.updater_target), "new updater");
  EXPECT_FALSE(fs::exists(install / "INJECTED"));
  EXPECT_FALSE(fs::exists(install / "T"));
  // A relative path looks in the working directory of the test, where an injected command would
  // leave its file if the script had inherited that directory.
  EXPECT_FALSE(fs::exists("INJECTED"));
}

TEST(FinalizeAttempt, TheCleanUpLogsWhatItCouldNotRemove) {
  TempFolder temp;
  const FinalizeInputs inputs = inputs_in(temp.path());
  testing::write_file(inputs.staged_updater, "new updater");
  fs::copy_file(UPDATER_STAND_IN, inputs.launcher);
  // No file removal takes a folder away.
  fs::create_directories(inputs.own_executable / "inside");

  FinalizeState state;
  auto finalized = finalize_attempt(inputs, state);
  ASSERT_TRUE(finalized.ok()) << finalized.error();
  // The script removes itself last, after logging.
  EXPECT_TRUE(
      testing::wait_until([&] { return !fs::exists(temp.path() / "cleanup_updater_swap.sh"); }));
  // Reading waits until the script is gone; earlier, the third line might not have been written
  // yet.
  const std::vector<std::string> lines = testing::read_lines(inputs.log);
  // The restart line and the scheduling line come first, so the failure is lines[2]. ASSERT stops
  // the test before a shorter log is indexed out of range.
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_TRUE(lines[2].starts_with("Updater cleanup failed: ")) << lines[2];
  EXPECT_NE(lines[2].find(inputs.own_executable.string()), std::string::npos) << lines[2];
  EXPECT_TRUE(fs::exists(inputs.own_executable / "inside"));
}

// Once the new updater is in place and the launcher started, the update is done: a clean-up
// that cannot be scheduled leaves the copy to the next update's removal of leftovers.
TEST(FinalizeAttempt, ACleanUpThatCannotBeScheduledStillEndsTheAttemptAsDone) {
  TempFolder temp;
  const FinalizeInputs inputs = inputs_in(temp.path());
  testing::write_file(inputs.staged_updater, "new updater");
  testing::write_file(inputs.own_executable, "finalizing copy");
  fs::copy_file(UPDATER_STAND_IN, inputs.launcher);
  // No script is written where a folder is.
  fs::create_directories(temp.path() / "cleanup_updater_swap.sh" / "inside");

  FinalizeState state;
  auto finalized = finalize_attempt(inputs, state);
  ASSERT_TRUE(finalized.ok()) << finalized.error();
  EXPECT_TRUE(state.launcher_started);
  // There is no "Scheduling cleanup" line here, so that line is logged only after the script has
  // been written.
  EXPECT_EQ(testing::read_lines(inputs.log),
            (std::vector<std::string>{"Restarting launcher from " + inputs.launcher.string(),
                                      "Failed to write updater cleanup script: Is a directory"}));
  EXPECT_EQ(testing::read_file(inputs.updater_target), "new updater");
  EXPECT_TRUE(testing::wait_until(
      [&] { return testing::read_lines(temp.path() / "launcher-starts.txt").size() == 1; }));
  EXPECT_EQ(testing::read_file(inputs.own_executable), "finalizing copy");
}

// A launcher that could not be started after the staged updater went in place is started by the
// next attempt, without looking for the staged updater again.
TEST(FinalizeAttempt, AfterAFailedStartTheNextAttemptOnlyStartsTheLauncher) {
  TempFolder temp;
  const FinalizeInputs inputs = inputs_in(temp.path());
  testing::write_file(inputs.staged_updater, "new updater");
  testing::write_file(inputs.own_executable, "finalizing copy");

  // Both attempts share this state. The first one sets replaced, which lets the second skip the
  // move; with a fresh state it would fail because updater.new has already been renamed.
  FinalizeState state;
  auto first = finalize_attempt(inputs, state);
  ASSERT_FALSE(first.ok());
  EXPECT_TRUE(first.error().starts_with("Failed to restart launcher: ")) << first.error();
  EXPECT_TRUE(state.replaced);
  EXPECT_FALSE(state.launcher_started);
  // The first attempt failed because no launcher file existed. Putting one there is the one change
  // before the retry.
  fs::copy_file(UPDATER_STAND_IN, inputs.launcher);
  auto second = finalize_attempt(inputs, state);
  ASSERT_TRUE(second.ok()) << second.error();
  EXPECT_TRUE(state.launcher_started);
  EXPECT_EQ(testing::read_file(inputs.updater_target), "new updater");
  EXPECT_TRUE(testing::wait_until(
      [&] { return testing::read_lines(temp.path() / "launcher-starts.txt").size() == 1; }));
  EXPECT_TRUE(testing::wait_until([&] { return !fs::exists(inputs.own_executable); }));
}

// The changes to the entries of a folder from construction on, as "{change} {name}" in the order
// they happened, for the names asked about.
class FolderChanges {
 public:
  // IN_NONBLOCK makes read fail once the queue is empty, which ends the loop in of(); a blocking
  // descriptor would hang there.
  explicit FolderChanges(const fs::path& folder) : fd_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
    inotify_add_watch(fd_, folder.c_str(), IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO);
  }
  ~FolderChanges() { ::close(fd_); }
  // A copy would close the same descriptor a second time.
  FolderChanges(const FolderChanges&) = delete;
  FolderChanges& operator=(const FolderChanges&) = delete;

  // Reading drains the queue, including events for names not asked about. Names whose order
  // matters must therefore be passed in one call, as a later call sees just newer events.
  std::vector<std::string> of(const std::vector<std::string>& names) const {
    std::vector<std::string> changes;
    // The buffer is read as inotify_event records, so it needs their alignment.
    alignas(inotify_event) std::array<char, 64 * 1024> buffer;
    for (ssize_t size; (size = ::read(fd_, buffer.data(), buffer.size())) > 0;) {
      for (ssize_t at = 0; at < size;) {
        const auto* event = reinterpret_cast<const inotify_event*>(buffer.data() + at);
        // A record is the fixed header plus len bytes of padded name: a 16-byte header with len 16
        // moves on by 32. The step comes before the continue below, which would otherwise loop on
        // the same record.
        at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        const std::string name = event->len > 0 ? event->name : "";
        if (std::find(names.begin(), names.end(), name) == names.end()) continue;
        // The last branch needs no test: the watch asks for four kinds of change, and events the
        // kernel adds unasked carry no name and were skipped above.
        const char* change = (event->mask & IN_CREATE)       ? "create"
                             : (event->mask & IN_DELETE)     ? "delete"
                             : (event->mask & IN_MOVED_FROM) ? "moved_from"
                                                             : "moved_to";
        changes.push_back(std::string(change) + " " + name);
      }
    }
    return changes;
  }

 private:
  int fd_;
};

TEST(FinalizeAttempt, RenamesTheStagedUpdaterOverTheOldOneSoNoMomentLacksAnUpdater) {
  TempFolder temp;
  const FinalizeInputs inputs = inputs_in(temp.path());
  testing::write_file(inputs.updater_target, "old updater");
  testing::write_file(inputs.staged_updater, "new updater");
  testing::write_file(inputs.own_executable, "finalizing copy");
  fs::copy_file(UPDATER_STAND_IN, inputs.launcher);
  // The watch starts after the files are set up, so their own "create" events stay out of the
  // expected list.
  const FolderChanges changes(temp.path());

  FinalizeState state;
  auto finalized = finalize_attempt(inputs, state);
  ASSERT_TRUE(finalized.ok()) << finalized.error();
  // One rename: a kill before it leaves the old updater, after it the new one.
  EXPECT_EQ(changes.of({"updater", "updater.new"}),
            (std::vector<std::string>{"moved_from updater.new", "moved_to updater"}));
  EXPECT_EQ(testing::read_file(inputs.updater_target), "new updater");
  // Lets the script finish before the test ends and its folder goes away.
  EXPECT_TRUE(testing::wait_until([&] {
    return !fs::exists(inputs.own_executable) &&
           !fs::exists(temp.path() / "cleanup_updater_swap.sh");
  }));
}

}  // namespace
}  // namespace updater
