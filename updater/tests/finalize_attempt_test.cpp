#include <gtest/gtest.h>

#include "test_support.hpp"
#include "updater/finalize.hpp"

namespace updater {
namespace {

namespace fs = std::filesystem;
using testing::TempFolder;

// Characters that would change what a shell script does if the path were not quoted.
constexpr const char* kHostileFolderName = "inst 'q' $(touch INJECTED) ;x \"y\" `touch T`";

FinalizeInputs inputs_in(const fs::path& install) {
  return {install / "updater.new", install / "updater",      install,
          install / "launcher",    install / "updater.swap", install / "updater.log"};
}

TEST(FinalizeAttempt, FailsWhenNothingIsStaged) {
  TempFolder temp;
  const FinalizeInputs inputs = inputs_in(temp.path());
  testing::write_file(inputs.updater_target, "old updater");

  auto finalized = finalize_attempt(inputs);
  ASSERT_FALSE(finalized.ok());
  EXPECT_EQ(finalized.error(), "Staged updater missing at " + inputs.staged_updater.string());
  EXPECT_EQ(testing::read_file(inputs.updater_target), "old updater");
  EXPECT_FALSE(fs::exists(inputs.log));
}

TEST(FinalizeAttempt, MovesOnlyARegularFile) {
  TempFolder temp;
  const FinalizeInputs inputs = inputs_in(temp.path());
  testing::write_file(inputs.updater_target, "old updater");
  testing::write_file(temp.path() / "elsewhere", "someone's file");
  for (const bool as_link : {true, false}) {
    if (as_link) {
      fs::create_symlink(temp.path() / "elsewhere", inputs.staged_updater);
    } else {
      fs::remove(inputs.staged_updater);
      fs::create_directory(inputs.staged_updater);
    }
    auto finalized = finalize_attempt(inputs);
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
  testing::write_file(inputs.staged_updater, "new updater");
  testing::write_file(inputs.own_executable, "finalizing copy");
  fs::copy_file(UPDATER_STAND_IN, inputs.launcher);
  // No "updater" at the target: the staged file is simply renamed.

  auto finalized = finalize_attempt(inputs);
  ASSERT_TRUE(finalized.ok()) << finalized.error();
  EXPECT_EQ(testing::read_file(inputs.updater_target), "new updater");
  EXPECT_FALSE(fs::exists(inputs.staged_updater));
  EXPECT_EQ(testing::read_lines(inputs.log),
            (std::vector<std::string>{"Restarting launcher from " + inputs.launcher.string(),
                                      "Scheduling cleanup of " + inputs.own_executable.string()}));
  EXPECT_TRUE(testing::wait_until(
      [&] { return testing::read_lines(install / "launcher-starts.txt").size() == 1; }));
  EXPECT_EQ(testing::read_lines(install / "launcher-starts.txt"),
            std::vector<std::string>{"start args=0"});

  const fs::path script = install / "cleanup_updater_swap.sh";
  EXPECT_TRUE(fs::exists(inputs.own_executable));  // the script pauses before deleting
  EXPECT_TRUE(testing::wait_until(
      [&] { return !fs::exists(inputs.own_executable) && !fs::exists(script); }));
  EXPECT_EQ(testing::read_file(inputs.updater_target), "new updater");
  EXPECT_FALSE(fs::exists(install / "INJECTED"));
  EXPECT_FALSE(fs::exists(install / "T"));
  EXPECT_FALSE(fs::exists("INJECTED"));
}

}  // namespace
}  // namespace updater
