/*
 * Checks that a record written by write_checked_record comes back from read_checked_record
 * unchanged, and what the reader answers when the file at that name is something else. Damage is
 * not an error of the call: the result is ok, its damage text is filled and its body is empty. The
 * tests therefore look at ok() first and at the two fields after it.
 */
#include "game/checked_record.hpp"

#include <gtest/gtest.h>

#include "game/test_temp_folder.hpp"
#include "game/tests/bounded_child.hpp"
#include "game/tests/file_helpers.hpp"
#include "game/tests/record_damage.hpp"

namespace launcher {
namespace {

using testing::folder_names;
using testing::read_file;
using testing::write_file;

TEST(CheckedRecord, ComesBackWholeAndLeavesNoTemporaryFile) {
  TempFolder folder;
  const auto path = folder.path() / "data.000.repack.journal";
  ASSERT_TRUE(
      write_checked_record(path, "greyhollows-repack-journal 2\npacks 1 2\nend\n", real_file_ops())
          .ok());
  auto record = read_checked_record(path, 4096);
  ASSERT_TRUE(record.ok()) << record.error();
  EXPECT_EQ(record->damage, "");
  EXPECT_EQ(record->body, "greyhollows-repack-journal 2\npacks 1 2\nend\n");
  EXPECT_EQ(folder_names(folder.path()), std::set<std::string>{"data.000.repack.journal"});
}

TEST(CheckedRecord, EveryCutEmptyingAndBitFlipIsDamage) {
  TempFolder folder;
  const auto path = folder.path() / "data.000.patch.undo";
  ASSERT_TRUE(write_checked_record(path, "greyhollows-patch-undo 2\npacks 1:15000 3:0\nend\n",
                                   real_file_ops())
                  .ok());
  // The file is read once, before the first round, so each damaged version derives from the intact
  // record although the loop overwrites the file.
  for (const auto& [damage, bytes] : testing::damaged_versions(read_file(path))) {
    SCOPED_TRACE(damage);
    write_file(path, bytes);
    auto record = read_checked_record(path, 4096);
    ASSERT_TRUE(record.ok()) << record.error();
    EXPECT_NE(record->damage, "");
    EXPECT_EQ(record->body, "");
  }
  // One byte above the limit of 4096 given to the reader, so the length alone makes it damage.
  write_file(path, std::string(4097, 'x'));
  EXPECT_EQ(read_checked_record(path, 4096)->damage,
            "it holds 4097 bytes, more than a record ever does");
}

// Opening a pipe could wait for ever, and a link could lead to an endless device; each read runs
// in a child process so that such a fault fails the test instead of hanging it.
TEST(CheckedRecord, AnythingButAPlainFileAtItsNameIsDamageWithoutWaitingOrFollowing) {
  TempFolder folder, outside;
  const std::string body = "greyhollows-repack-journal 2\npacks 1 2\nend\n";
  for (const char* name :
       {"data.000.patch.undo", "data.000.repack.journal", "data.000.repack.undo"}) {
    const auto path = folder.path() / name;
    ASSERT_TRUE(write_checked_record(path, body, real_file_ops()).ok());
    const std::string record = read_file(path);
    // A child can hand back only text, so damage and body are joined by a bar: an intact record
    // answers "|" and its body, a damaged one its damage text and "|".
    auto read_in_child = [&] {
      return testing::answer_in_child(std::chrono::seconds(20), [&] {
        auto read = read_checked_record(path, 4096);
        return read ? read->damage + "|" + read->body : "error: " + read.error();
      });
    };
    EXPECT_EQ(read_in_child(), "|" + body) << name << " as a plain file";
    for (const auto& [what, put] : testing::not_plain_files(record, outside.path())) {
      SCOPED_TRACE(std::string(name) + " as a " + what);
      // The name must be free before put makes something there. In the first round this clears the
      // plain record; later the name is already free, and remove on a missing path just returns
      // false.
      std::filesystem::remove(path);
      put(path);
      EXPECT_EQ(read_in_child(), "it is not a plain file|");
      std::filesystem::remove(path);
    }
  }
}

}  // namespace
}  // namespace launcher
