/*
 * Runs start_process against real programs under /bin, with a fresh temporary folder for each
 * test. A started program is not the caller's child, so its exit cannot be waited for: the
 * argument test polls a file that the script writes, and the last test probes the process id
 * instead. The two failure tests check that a start which fails in the new process still reaches
 * the caller as the system's error text.
 */
#include "platform/process_start.hpp"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <fstream>
#include <random>
#include <sstream>
#include <thread>

namespace launcher {
namespace {

namespace fs = std::filesystem;

class ProcessStartTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() / ("process-start-test-" + std::to_string(getpid()) + "-" +
                                         std::to_string(std::random_device{}()));
    fs::create_directories(root_ / "work");
  }
  void TearDown() override { fs::remove_all(root_); }

  // Waits until the started program has written its last line (a minute at most: on a loaded
  // machine a program can take many seconds to start).
  std::string wait_for_output(const fs::path& file) {
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (std::chrono::steady_clock::now() < give_up) {
      std::ifstream in(file);
      std::stringstream text;
      text << in.rdbuf();
      // The script writes this marker last, so a file caught half-written fails the check and is
      // read again.
      if (text.str().ends_with("end\n")) return text.str();
      std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    return "";
  }

  fs::path root_;
};

TEST_F(ProcessStartTest, HandsEachArgumentOverUnchangedAndRunsInTheWorkingFolder) {
  const fs::path out = root_ / "out.txt";
  // The "sh" after the script becomes $0 and the output path $1, so after the shift "$@" holds
  // just the six arguments under test.
  const std::string script =
      "out=$1; shift; { echo \"$$\"; pwd; for a in \"$@\"; do printf '[%s]\\n' \"$a\"; done; "
      "echo end; } > \"$out\"";
  const std::vector<std::string> args = {"-c",   script,           "sh", out.string(), "a b",
                                         "it's", "$(touch pwned)", "",   "--flag",     "x\"y;z"};
  Result<ProcessId> started = start_process("/bin/sh", args, root_ / "work");
  ASSERT_TRUE(started.ok()) << started.error();

  // The script's first line is the shell's own $$, so a match shows that the answered id is the
  // program's and not the intermediate process's.
  const std::string expected = std::to_string(*started) + "\n" + (root_ / "work").string() +
                               "\n[a b]\n[it's]\n[$(touch pwned)]\n[]\n[--flag]\n[x\"y;z]\nend\n";
  EXPECT_EQ(wait_for_output(out), expected);
  EXPECT_FALSE(fs::exists(root_ / "work" / "pwned"));
}

TEST_F(ProcessStartTest, AMissingProgramFailsWithTheSystemText) {
  Result<ProcessId> started = start_process(root_ / "no-such-program", {}, std::nullopt);
  ASSERT_FALSE(started.ok());
  EXPECT_EQ(started.error(), "No such file or directory");
}

TEST_F(ProcessStartTest, AMissingWorkingFolderFailsWithTheSystemText) {
  Result<ProcessId> started = start_process("/bin/true", {}, root_ / "missing");
  ASSERT_FALSE(started.ok());
  EXPECT_EQ(started.error(), "No such file or directory");
}

TEST_F(ProcessStartTest, LeavesNoChildBehindForTheCallerToReap) {
  // The program runs until the test's folder goes (a minute at most).
  Result<ProcessId> started = start_process(
      "/bin/sh",
      {"-c", "i=0; while [ -d \"$0\" ] && [ $i -lt 600 ]; do sleep 0.1; i=$((i+1)); done",
       root_.string()},
      std::nullopt);
  ASSERT_TRUE(started.ok()) << started.error();
  // The program still runs, yet it is not the caller's child.
  EXPECT_EQ(kill(static_cast<pid_t>(*started), 0), 0);
  // A child still running would make this answer 0; -1 with ECHILD means the caller has no
  // children at all, running or ended.
  EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1);
  EXPECT_EQ(errno, ECHILD);
}

}  // namespace
}  // namespace launcher
