/*
 * Runs the writer against real temporary folders and looks at what is left under the temporary and
 * final names: after a full write, after a writer that goes out of scope unfinished, and after
 * failures to create or to rename.
 */
#include "game/staged_file_write.hpp"

#include <gtest/gtest.h>

#include <filesystem>

#include "game/test_temp_folder.hpp"
#include "game/tests/file_helpers.hpp"

namespace launcher {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::write_file;

// Whatever lies under the temporary name before a file is staged (a leftover of a failed run,
// or a link) is replaced by a new file: nothing is written through a link, nothing is kept.
TEST(StagedFileWriter, ReplacesWhatLiesUnderTheTemporaryNameAndNeverWritesThroughALink) {
  // Each case prepares the temporary path in its own way before the writer is created. The victim
  // lies in a second folder, so a write that followed a link would show up there.
  const struct {
    const char* label;
    void (*prepare)(const fs::path& temp, const fs::path& victim);
  } cases[] = {
      {"nothing", [](const fs::path&, const fs::path&) {}},
      {"a leftover", [](const fs::path& temp, const fs::path&) { write_file(temp, "old bytes"); }},
      {"a link to a file",
       [](const fs::path& temp, const fs::path& victim) { fs::create_symlink(victim, temp); }},
      {"a link to nowhere",
       [](const fs::path& temp, const fs::path& victim) {
         // Opening this dangling link for ordinary creation would make the file "missing" in the
         // other folder, which the last check of the loop would notice.
         fs::create_symlink(victim.parent_path() / "missing", temp);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    TempFolder stage;
    TempFolder elsewhere;
    const fs::path victim = elsewhere.path() / "victim.txt";
    write_file(victim, "not yours");
    c.prepare(stage.path() / "one.tmp", victim);

    auto staged = StagedFileWriter::create(stage.path(), "one");
    ASSERT_TRUE(staged.ok()) << staged.error();
    ASSERT_TRUE(staged->write("new ").ok());
    ASSERT_TRUE(staged->write("content").ok());
    ASSERT_TRUE(staged->finish().ok());

    EXPECT_EQ(read_file(stage.path() / "one"), "new content");
    EXPECT_FALSE(fs::is_symlink(stage.path() / "one"));
    // symlink_status looks at the name itself. A plain exists() follows links and would report a
    // dangling one as absent, hiding a leftover.
    EXPECT_FALSE(fs::exists(fs::symlink_status(stage.path() / "one.tmp")));
    EXPECT_EQ(read_file(victim), "not yours");
    EXPECT_FALSE(fs::exists(elsewhere.path() / "missing"));
  }
}

// The inner block ends the writer's life without finish(), so its destructor has run before the
// checks. The earlier "one" survives because only a finishing rename touches the final name.
TEST(StagedFileWriter, AnUnfinishedFileLeavesNothingAndAnEarlierStagedFileStays) {
  TempFolder stage;
  write_file(stage.path() / "one", "staged before");
  {
    auto staged = StagedFileWriter::create(stage.path(), "one");
    ASSERT_TRUE(staged.ok()) << staged.error();
    ASSERT_TRUE(staged->write("half of it").ok());
  }
  EXPECT_EQ(read_file(stage.path() / "one"), "staged before");
  EXPECT_FALSE(fs::exists(stage.path() / "one.tmp"));
}

TEST(StagedFileWriter, FailuresNameTheFileAndTheirCause) {
  TempFolder stage;
  // Removing the leftover is no error even when the folder is missing, so the message comes from
  // the open that follows.
  auto missing = StagedFileWriter::create(stage.path() / "gone", "one");
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error(), "Failed to write staged patch file " +
                                 (stage.path() / "gone" / "one.tmp").string() +
                                 ": No such file or directory");

  // A file cannot be renamed over a directory, so "two" blocks the final step, while create()
  // succeeds because it uses only "two.tmp".
  fs::create_directories(stage.path() / "two" / "in the way");
  auto staged = StagedFileWriter::create(stage.path(), "two");
  ASSERT_TRUE(staged.ok()) << staged.error();
  // Only the start of the message is compared, which leaves the system's cause open.
  auto finished = staged->finish();
  ASSERT_FALSE(finished.ok());
  EXPECT_TRUE(finished.error().starts_with("Failed to finalize staged patch file " +
                                           (stage.path() / "two").string() + ": "))
      << finished.error();
}

}  // namespace
}  // namespace launcher
