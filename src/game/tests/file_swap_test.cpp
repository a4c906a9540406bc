/*
 * Tests the replacing of files by prepared temporary ones with a way back. backup_file copies the
 * current file aside, replace_patch_files renames the temporary files over their targets in the
 * order given, and restore_replacement undoes one such replacement. A PendingReplacement carries
 * target, temporary file and optional backup between these steps, so the backup has to be taken
 * before the swap overwrites the old bytes. FailingFileOps makes one chosen call fail, which
 * reaches the undo paths; without it the tests act on the real disk.
 */
#include "game/file_swap.hpp"

#include <gtest/gtest.h>

#include <regex>

#include "game/test_temp_folder.hpp"
#include "game/tests/failing_file_ops.hpp"
#include "game/tests/file_helpers.hpp"

namespace launcher {
namespace {

namespace fs = std::filesystem;
using launcher::TempFolder;
using testing::FailingFileOps;
using testing::folder_names;
using testing::read_file;
using testing::write_file;

TEST(BackupFile, MissingFileHasNoBackupAndCreatesNothing) {
  TempFolder folder;
  auto backup = backup_file(folder.path() / "data.000");
  ASSERT_TRUE(backup.ok()) << backup.error();
  // The result has two levels: ok() says that nothing went wrong, and the empty optional inside
  // says that there was no file to save.
  EXPECT_FALSE(backup->has_value());
  EXPECT_TRUE(folder_names(folder.path()).empty());
}

TEST(BackupFile, CopiesBesideTheFileUnderATimeStampedName) {
  TempFolder folder;
  write_file(folder.path() / "data.000", "index bytes");
  auto backup = backup_file(folder.path() / "data.000");
  ASSERT_TRUE(backup.ok()) << backup.error();
  ASSERT_TRUE(backup->has_value());
  EXPECT_EQ((*backup)->parent_path(), folder.path());
  EXPECT_TRUE(std::regex_match((*backup)->filename().string(),
                               std::regex(R"(data\.000\.[1-9][0-9]*\.bak)")));
  EXPECT_EQ(read_file(**backup), "index bytes");
  EXPECT_EQ(read_file(folder.path() / "data.000"), "index bytes");
}

TEST(BackupFile, ReportsAFailedCopy) {
  TempFolder folder;
  write_file(folder.path() / "data.000", "x");
  FailingFileOps ops(FailingFileOps::Call::copy_file, 1);
  auto backup = backup_file(folder.path() / "data.000", ops);
  ASSERT_FALSE(backup.ok());
  // regex_match must cover the whole message, so the patterns fill in for the folder and the time
  // stamp, which the test cannot know. The last part is the system's text for the injected EIO.
  EXPECT_TRUE(std::regex_match(
      backup.error(), std::regex("Failed to back up .*/data\\.000 to .*/data\\.000\\.[0-9]+\\.bak: "
                                 "Input/output error")))
      << backup.error();
}

TEST(ReplaceFileWithTemp, MovesTheTempIntoPlaceWithOrWithoutATarget) {
  // Both rounds must end alike: the rename replaces an existing target just as it fills a free
  // name.
  for (bool target_exists : {false, true}) {
    TempFolder folder;
    if (target_exists) write_file(folder.path() / "data.000", "old");
    write_file(folder.path() / "data.000.patch.tmp", "new");
    auto replaced =
        replace_file_with_temp(folder.path() / "data.000", folder.path() / "data.000.patch.tmp");
    ASSERT_TRUE(replaced.ok()) << replaced.error();
    EXPECT_EQ(read_file(folder.path() / "data.000"), "new");
    EXPECT_EQ(folder_names(folder.path()), std::set<std::string>{"data.000"});
  }
}

TEST(ReplaceFileWithTemp, AFailedRenameIsALowerCaseCauseAndLeavesTheTarget) {
  TempFolder folder;
  write_file(folder.path() / "data.000", "old");
  auto replaced = replace_file_with_temp(folder.path() / "data.000", folder.path() / "missing.tmp");
  ASSERT_FALSE(replaced.ok());
  // The cause starts in lower case because replace_patch_files puts it after its own "Failed to
  // replace" and the target's path.
  EXPECT_EQ(replaced.error(),
            "failed to rename temporary file into place: No such file or directory");
  EXPECT_EQ(read_file(folder.path() / "data.000"), "old");
}

TEST(RestoreReplacement, WithoutABackupDeletesTheTarget) {
  TempFolder folder;
  write_file(folder.path() / "data.00C", "new");
  // The empty backup says that the target did not exist before the swap, so undoing the swap means
  // deleting it.
  restore_replacement(PendingReplacement{folder.path() / "data.00C", folder.path() / "t", {}});
  EXPECT_TRUE(folder_names(folder.path()).empty());
}

// Two files prepared for a swap the way the patch apply prepares them.
class ReplacePatchFiles : public ::testing::Test {
 protected:
  // Writes the temporary file and, if asked, the old target, then takes the backup. With exists
  // false there is nothing to back up, so the replacement carries an empty backup and its undo
  // deletes the target.
  PendingReplacement prepare(const std::string& name, bool exists) {
    const fs::path target = folder_.path() / name;
    if (exists) write_file(target, "old " + name);
    write_file(folder_.path() / (name + ".patch.tmp"), "new " + name);
    auto backup = backup_file(target);
    // An ASSERT would not compile here, since it returns without a value from a function that must
    // give one.
    EXPECT_TRUE(backup.ok());
    // The star unwraps only the Result; what it yields is still an optional path, which may be
    // empty.
    return PendingReplacement{target, folder_.path() / (name + ".patch.tmp"), *backup};
  }
  fs::path at(const std::string& name) const { return folder_.path() / name; }

  TempFolder folder_;
};

TEST_F(ReplacePatchFiles, SuccessPutsEveryFileInPlaceAndLeavesNoBackup) {
  auto index = prepare("data.000", true);
  auto record = prepare("data.00C", false);
  auto swapped = replace_patch_files({index, record});
  ASSERT_TRUE(swapped.ok()) << swapped.error();
  EXPECT_EQ(read_file(at("data.000")), "new data.000");
  EXPECT_EQ(read_file(at("data.00C")), "new data.00C");
  EXPECT_EQ(folder_names(folder_.path()), (std::set<std::string>{"data.000", "data.00C"}));
}

TEST_F(ReplacePatchFiles, SecondRenameFailingRestoresBothAndNamesTheSecondTarget) {
  for (bool second_exists : {true, false}) {
    SCOPED_TRACE(second_exists);
    auto index = prepare("data.000", true);
    auto record = prepare("data.00C", second_exists);
    // The first rename has already put the new data.000 in place when the second fails, so the
    // undo must take back a swap that worked. Later calls go through again, so the undo itself
    // meets no failure.
    FailingFileOps ops(FailingFileOps::Call::rename, 2);
    auto swapped = replace_patch_files({index, record}, ops);
    ASSERT_FALSE(swapped.ok());
    EXPECT_EQ(swapped.error(), "Failed to replace " + at("data.00C").string() +
                                   ": failed to rename temporary file into place: "
                                   "Input/output error. Restored previously replaced patch "
                                   "files from backup.");
    EXPECT_EQ(read_file(at("data.000")), "old data.000");
    // A second target that existed keeps its old bytes; one that did not must be absent again.
    // Either way no .bak name is left, and data.00C.patch.tmp remains because its rename never
    // happened.
    if (second_exists) {
      EXPECT_EQ(read_file(at("data.00C")), "old data.00C");
      EXPECT_EQ(folder_names(folder_.path()),
                (std::set<std::string>{"data.000", "data.00C", "data.00C.patch.tmp"}));
    } else {
      EXPECT_EQ(folder_names(folder_.path()),
                (std::set<std::string>{"data.000", "data.00C.patch.tmp"}));
    }
    // Both rounds share the fixture's folder. Without this cleanup the old data.00C of the first
    // round would still be there in the second, which needs it missing.
    fs::remove(at("data.00C.patch.tmp"));
    fs::remove(at("data.00C"));
  }
}

TEST_F(ReplacePatchFiles, FirstFailingLeavesTheSecondUntouchedWithItsTempAndBackup) {
  auto index = prepare("data.000", true);
  auto record = prepare("data.00C", true);
  FailingFileOps ops(FailingFileOps::Call::rename, 1);
  auto swapped = replace_patch_files({index, record}, ops);
  ASSERT_FALSE(swapped.ok());
  // rfind from position 0 can match only at the start, so this is a prefix test that leaves the
  // cause open.
  EXPECT_EQ(swapped.error().rfind("Failed to replace " + at("data.000").string() + ": ", 0), 0u);
  EXPECT_EQ(read_file(at("data.000")), "old data.000");
  EXPECT_EQ(read_file(at("data.00C")), "old data.00C");
  // The swap stops at the first failure, so the second file is never reached and its temporary
  // file and backup are still on disk afterwards. The backup of data.000, the file that failed, is
  // gone.
  EXPECT_EQ(read_file(at("data.00C.patch.tmp")), "new data.00C");
  EXPECT_EQ(read_file(*record.backup), "old data.00C");
  EXPECT_FALSE(fs::exists(*index.backup));
}

}  // namespace
}  // namespace launcher
