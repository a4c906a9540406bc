/*
 * Builds ZIP packages in temporary folders, puts most of the bad ones out of order with small
 * edits to the archive's bytes or to the files' rights, and checks what the updater makes of them.
 * Good packages must give the expected tree; bad ones must give an exact error text. The tables of
 * cases pair a function that makes the bad state with the message it must lead to, and one test
 * body runs each table. Cases about content go through open, check and extract in that order,
 * while those about ownership, rights and links stop at the open. A case that needs root, a mount
 * or bzip2 is skipped where the machine lacks it.
 */
#include "updater/extract_package.hpp"

#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>
#include <zip.h>

#include <cstdint>
#include <functional>
#include <string>

#include "test_support.hpp"
#include "updater/package_rules.hpp"
#include "updater/system.hpp"
#include "zip_tampering.hpp"

namespace updater {
namespace {

namespace fs = std::filesystem;
using testing::TempFolder;
using testing::ZipItem;
using namespace testing::tampering;

// Runs the steps in the updater's order and hands back the error of the first that fails, so a
// test's expected message also tells which step has to refuse. The same opened package serves the
// check and the extraction, so what is unpacked is what was checked.
launcher::Result<void> extract(const fs::path& package, const fs::path& folder) {
  auto opened = open_package(package);
  LAUNCHER_TRY(opened);
  LAUNCHER_TRY(check_package(*opened));
  return extract_package(*opened, folder);
}

TEST(ExtractPackage, WritesFilesFoldersAndRecordedModesBelowTheFolder) {
  TempFolder temp;
  const fs::path package = temp.path() / "update.zip";
  // "a/../b.txt" must land as "b.txt" without a folder "a" being made on the way. "tools/" comes
  // after a file below it, so the folder is already there when its own entry is reached, and that
  // must not count as a failure.
  testing::write_zip(package, {{"launcher", "new launcher", 0755},
                               {"data/", ""},
                               {"data/readme.txt", "read me", 0644},
                               {"empty/", ""},
                               {"a/../b.txt", "b"},
                               {"tools/bin/run", "run"},
                               {"tools/", ""}});
  const fs::path folder = temp.path() / "extract";
  // The old text is longer than the new one on purpose: if the file were overwritten without being
  // cut first, the old tail would stay behind "new launcher" and the comparison would fail.
  testing::write_file(folder / "launcher", "left by an earlier attempt, longer than the new one");

  auto extracted = extract(package, folder);
  ASSERT_TRUE(extracted.ok()) << extracted.error();
  EXPECT_EQ(testing::read_file(folder / "launcher"), "new launcher");
  EXPECT_EQ(testing::read_file(folder / "data" / "readme.txt"), "read me");
  EXPECT_TRUE(fs::is_directory(folder / "empty"));
  EXPECT_EQ(testing::read_file(folder / "b.txt"), "b");
  EXPECT_FALSE(fs::exists(folder / "a"));
  EXPECT_EQ(testing::read_file(folder / "tools" / "bin" / "run"), "run");
  // Only the owner's execute bit is compared, 0755 against 0644, so the result does not hang on
  // the bits for group and others, which a umask often takes away.
  EXPECT_EQ(fs::status(folder / "launcher").permissions() & fs::perms::owner_exec,
            fs::perms::owner_exec);
  EXPECT_EQ(fs::status(folder / "data" / "readme.txt").permissions() & fs::perms::owner_exec,
            fs::perms::none);
}

struct BrokenPackage {
  // Becomes part of the test's name through the generator at the end of the table, so it must be
  // unique there and hold only letters, digits and underscores.
  const char* label;
  // Gets the path the package is to have. It may leave that path empty, as the "missing" case
  // does.
  std::function<void(const fs::path&)> make;
  // Compared as a whole with the error, so a change of wording in any step has to be made here
  // too.
  std::string message;
};

// Rewrites the archive's end as a large archive's: the end record says "see the 64-bit record"
// for the directory's size and offset, and a 64-bit record with its locator holds them.
void give_zip64_end(const fs::path& package) {
  std::string bytes = testing::read_file(package);
  // Searched from the back, since the end record is the last structure of the archive and the same
  // four bytes might turn up earlier in an entry's data.
  const size_t end = bytes.rfind(std::string("PK\x05\x06", 4));
  // A failed ASSERT returns from this helper only, which is why it has to be void; the calling
  // test is marked as failed but runs on with the package unchanged.
  ASSERT_NE(end, std::string::npos);
  // ZIP numbers are little-endian, so the loop goes from the highest byte down: the bytes 2E 01
  // give 0x01, then 0x012E, which is 302. Without the cast a byte from 0x80 up could be
  // sign-extended and fill the upper bits with ones.
  auto number = [&](size_t at, int width) {
    std::uint64_t value = 0;
    for (int i = width; i-- > 0;) value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
    return value;
  };
  // In the end record the total of entries is at 10 (two bytes), the directory's size at 12 and
  // its offset at 16 (four bytes each).
  const std::uint64_t entries = number(end + 10, 2);
  const std::uint64_t size = number(end + 12, 4);
  const std::uint64_t offset = number(end + 16, 4);
  std::string tail;
  put_number(tail, 0x06064b50, 4);  // the 64-bit end record
  // The fields that follow add up to it: 2 + 2 + 4 + 4 + 8 + 8 + 8 + 8 = 44. A field added to this
  // record would have to be counted here.
  put_number(tail, 44, 8);          // its size after this field
  put_number(tail, 45, 2);          // made by
  put_number(tail, 45, 2);          // needed
  put_number(tail, 0, 4);
  put_number(tail, 0, 4);
  // Written twice because the format counts the entries on this disk and those in total; in an
  // archive of one part they are equal.
  put_number(tail, entries, 8);
  put_number(tail, entries, 8);
  put_number(tail, size, 8);
  put_number(tail, offset, 8);
  put_number(tail, 0x07064b50, 4);  // the locator
  put_number(tail, 0, 4);
  put_number(tail, end, 8);  // where the 64-bit record starts: where the end record was
  put_number(tail, 1, 4);
  std::string end_record = bytes.substr(end);
  // All ones in a 32-bit field sends the reader to the 64-bit record. Only size and offset are
  // replaced; the 16-bit entry counts before them keep their real values.
  put_number(end_record, 0xffffffff, 4, 12);
  put_number(end_record, 0xffffffff, 4, 16);
  // The new records go in behind the central directory, so nothing before them moves and the size
  // and offset copied above still hold.
  testing::write_file(package, bytes.substr(0, end) + tail + end_record);
}

// Works only on an entry stored without compression, since the content has to be found in the
// archive as it is. One bit changes, "S" (0x53) becoming "R" (0x52), while sizes and the recorded
// checksum stay, so that only the checksum can tell.
void flip_stored_content(const fs::path& package, const std::string& content) {
  std::string bytes = testing::read_file(package);
  const size_t at = bytes.find(content);
  ASSERT_NE(at, std::string::npos);
  bytes[at] ^= 0x01;
  testing::write_file(package, bytes);
}

// A folder entry that resolves to the top names the folder the package goes into: there already.
TEST(ExtractPackage, AFolderEntryNamingTheTopAddsNothing) {
  TempFolder temp;
  const fs::path package = temp.path() / "update.zip";
  // "x/../" resolves to the extraction folder itself and "a/./" to "a", so neither "x" nor a
  // second folder may appear.
  testing::write_zip(package, {{"x/../", ""}, {"a/./", ""}, {"a/b.txt", "b"}});
  const fs::path folder = temp.path() / "extract";

  auto extracted = extract(package, folder);
  ASSERT_TRUE(extracted.ok()) << extracted.error();
  EXPECT_EQ(testing::read_file(folder / "a" / "b.txt"), "b");
  // Counts the whole tree: the folder "a" and the file "a/b.txt" make 2. A stray "x" would make it
  // 3.
  EXPECT_EQ(std::distance(fs::recursive_directory_iterator(folder), {}), 2);
}

TEST(ExtractPackage, ReadsAPackageWhoseDirectoryIsNamedByThe64BitEndRecord) {
  TempFolder temp;
  const fs::path package = temp.path() / "update.zip";
  testing::write_zip(package, {{"launcher", "new launcher", 0755}, {"data/readme.txt", "read me"}});
  // Has to follow the writing of the archive, whose finished end record it reads. Names and
  // contents stay the same, so the files can be found only if the reader follows the 64-bit record
  // to the directory.
  give_zip64_end(package);
  const fs::path folder = temp.path() / "extract";

  auto extracted = extract(package, folder);
  ASSERT_TRUE(extracted.ok()) << extracted.error();
  EXPECT_EQ(testing::read_file(folder / "launcher"), "new launcher");
  EXPECT_EQ(testing::read_file(folder / "data" / "readme.txt"), "read me");
}

class ExtractBrokenPackage : public ::testing::TestWithParam<BrokenPackage> {};

TEST_P(ExtractBrokenPackage, FailsWithTheStepsMessageAndWritesNothingOutside) {
  TempFolder temp;
  const fs::path package = temp.path() / "update.zip";
  GetParam().make(package);
  const fs::path folder = temp.path() / "extract";
  fs::create_directories(folder);

  auto extracted = extract(package, folder);
  ASSERT_FALSE(extracted.ok());
  EXPECT_EQ(extracted.error(), GetParam().message);
  // Looks beside the extraction folder, where an entry such as "../evil.dll" would land. What a
  // failed extraction leaves inside the folder is not checked. A helper that puts files of its own
  // next to the package must remove them first.
  for (const auto& item : fs::directory_iterator(temp.path())) {
    EXPECT_TRUE(item.path() == package || item.path() == folder) << item.path();
  }
}

std::function<void(const fs::path&)> package_with(std::vector<ZipItem> items) {
  // The items are captured by value because the function runs in the test body, long after
  // package_with and its parameter are gone.
  return [items](const fs::path& package) { testing::write_zip(package, items); };
}

// Two records of one entry: the second points at the first one's header.
void share_one_header(const fs::path& package) {
  // Both entries hold the same bytes, so the sizes and checksum in the record of "b.bin" still fit
  // the data of "a.bin" once it points there, and the shared place is what must be noticed.
  const std::string zeros(10000, '\0');
  testing::write_zip(package, {{"a.bin", zeros}, {"b.bin", zeros}});
  set_header_offset(package, "b.bin", header_offset(package, "a.bin"));
}

// The stored entry "outer.bin" holds an entry "inner.txt", header and data, as its content, and
// the record of "inner.txt" points there.
void nest_one_entry_in_another(const fs::path& package) {
  const fs::path inner = package.parent_path() / "inner.zip";
  testing::write_zip(inner, {{"inner.txt", "x", {}, true}});
  const std::string inner_bytes = testing::read_file(inner);
  // The test allows only the package and the extraction folder in this place, so the helper
  // archive must be gone before it looks.
  fs::remove(inner);
  auto number = [&](size_t at) {
    return static_cast<size_t>(static_cast<unsigned char>(inner_bytes[at]) |
                               static_cast<unsigned char>(inner_bytes[at + 1]) << 8);
  };
  // A local header has 30 fixed bytes, with the name's length at 26 and the extra field's at 28;
  // name, extra field and data follow. With the 9 bytes of "inner.txt", no extra field and the one
  // byte "x" this is 30 + 9 + 0 + 1 = 40. The last 1 must follow the content's length if that
  // changes.
  const std::string inner_entry = inner_bytes.substr(0, 30 + number(26) + number(28) + 1);
  // Both entries are stored, so that the inner header stands in the archive byte for byte.
  testing::write_zip(package, {{"outer.bin", inner_entry, {}, true}, {"inner.txt", "x", {}, true}});
  // "outer.bin" must be the first item: the real entry of "inner.txt" may consist of the same
  // bytes, and the search has to meet the nested copy before it.
  const size_t nested = testing::read_file(package).find(inner_entry);
  ASSERT_NE(nested, std::string::npos);
  set_header_offset(package, "inner.txt", static_cast<std::uint32_t>(nested));
}

// The messages fix more than the refusal. Names are compared after resolving "." and ".." and
// without regard to letter case, yet quoted as the package spells them. A duplicate is reported by
// its later entry, and in a clash of file and folder the file is named first, even when it comes
// second in the package. The modes 0120777 and 0010644 carry a file type above the rights: a
// symbolic link and a pipe.
INSTANTIATE_TEST_SUITE_P(
    Packages, ExtractBrokenPackage,
    ::testing::Values(
        BrokenPackage{"parent_escape", package_with({{"ok.txt", "1"}, {"../evil.dll", "x"}}),
                      "Update package contains an invalid path"},
        BrokenPackage{"drive", package_with({{"ok.txt", "1"}, {"C:/x.dll", "x"}}),
                      "Update package contains an invalid path"},
        BrokenPackage{"root", package_with({{"ok.txt", "1"}, {"/x.dll", "x"}}),
                      "Update package contains an invalid path"},
        BrokenPackage{"nul_in_name",
                      [](const fs::path& package) {
                        // The bar keeps the place for the NUL byte, which goes in after the
                        // archive is written: text taken as a C string would end at it, leaving
                        // just "evil".
                        testing::write_zip(package, {{"ok.txt", "1"}, {"evil|.txt", "x"}});
                        put_nul_in_name(package, "evil|.txt");
                      },
                      "Update package contains an invalid path"},
        BrokenPackage{"nul_in_name_of_zip64",
                      [](const fs::path& package) {
                        testing::write_zip(package, {{"ok.txt", "1"}, {"evil|.txt", "x"}});
                        put_nul_in_name(package, "evil|.txt");
                        // Comes after the change of the name, so the bad name has to be found in a
                        // directory reached through the 64-bit record.
                        give_zip64_end(package);
                      },
                      "Update package contains an invalid path"},
        BrokenPackage{"nul_in_name_behind_an_empty_end_record",
                      [](const fs::path& package) {
                        testing::write_zip(package, {{"ok.txt", "1"}, {"evil|.txt", "x"}});
                        put_nul_in_name(package, "evil|.txt");
                        // The name is still bad here, but the expected message is about the
                        // directories: an archive that could be read in two ways is refused as
                        // such.
                        hide_behind_an_empty_end_record(package);
                      },
                      "Update package contains more than one central directory"},
        BrokenPackage{"staged_updater",
                      package_with({{"ok.txt", "1"}, {"updater.new", "#!/bin/sh"}}),
                      "Update package contains a name reserved for the updater: updater.new"},
        BrokenPackage{"staged_updater_reached_through_a_folder",
                      package_with({{"ok.txt", "1"}, {"sub/../updater.new", "x"}}),
                      "Update package contains a name reserved for the updater: "
                      "sub/../updater.new"},
        BrokenPackage{"updater_log", package_with({{"ok.txt", "1"}, {"updater.log", "x"}}),
                      "Update package contains a name reserved for the updater: updater.log"},
        BrokenPackage{"swap_copy_in_other_letter_case",
                      package_with({{"ok.txt", "1"}, {"UPDATER.SWAP", "x"}}),
                      "Update package contains a name reserved for the updater: UPDATER.SWAP"},
        BrokenPackage{"cleanup_script",
                      package_with({{"ok.txt", "1"}, {"cleanup_updater_swap.sh", "x"}}),
                      "Update package contains a name reserved for the updater: "
                      "cleanup_updater_swap.sh"},
        BrokenPackage{"staged_updater_as_a_folder",
                      package_with({{"ok.txt", "1"}, {"updater.new/", ""}}),
                      "Update package contains a name reserved for the updater: updater.new/"},
        BrokenPackage{"folder_in_place_of_the_updater",
                      package_with({{"ok.txt", "1"}, {"updater/tool", "x"}}),
                      "Update package contains a name reserved for the updater: updater/tool"},
        BrokenPackage{"duplicate_name",
                      [](const fs::path& package) {
                        testing::write_zip(package, {{"one.txt", "1"}, {"two.txt", "2"}});
                        // Old and new name are both 7 bytes long, so the exchange needs no offset
                        // or length in the archive to change.
                        rename_entry(package, "two.txt", "one.txt");
                      },
                      "Update package contains a duplicate name: one.txt"},
        BrokenPackage{"duplicate_after_resolving_the_path",
                      package_with({{"data/b.txt", "1"}, {"data/x/../B.txt", "2"}}),
                      "Update package contains a duplicate name: data/x/../B.txt"},
        BrokenPackage{"file_then_a_file_below_it",
                      package_with({{"ok.txt", "1"}, {"a", "file"}, {"a/b", "below"}}),
                      "Update package puts a file where it also puts a folder: a and a/b"},
        BrokenPackage{"file_below_then_the_file_in_other_letter_case",
                      package_with({{"a/b/c", "below"}, {"ok.txt", "1"}, {"A/B", "file"}}),
                      "Update package puts a file where it also puts a folder: A/B and a/b/c"},
        BrokenPackage{"file_then_a_folder_entry_below_it",
                      package_with({{"a", "file"}, {"a/./b/", ""}}),
                      "Update package puts a file where it also puts a folder: a and a/./b/"},
        BrokenPackage{"file_through_a_parent_to_the_top",
                      package_with({{"ok.txt", "1"}, {"x/..", "x"}}),
                      "Update package puts a file in place of the install folder: x/.."},
        BrokenPackage{"file_named_dot", package_with({{"ok.txt", "1"}, {".", "x"}}),
                      "Update package puts a file in place of the install folder: ."},
        BrokenPackage{"top_folder_named_twice",
                      package_with({{"./", ""}, {"ok.txt", "1"}, {"x/../", ""}}),
                      "Update package contains a duplicate name: x/../"},
        BrokenPackage{
            "more_than_the_cap_in_sum",
            [](const fs::path& package) {
              testing::write_zip(package, {{"a.bin", "a"}, {"b.bin", "b"}, {"c.bin", "c"}});
              for (const char* name : {"a.bin", "b.bin", "c.bin"}) {
                // Two of them make 3221225472 bytes, below the cap of 4294967296; only the third
                // brings the sum to 4831838208. Added up in 32 bits that would wrap to 536870912
                // and pass.
                declare_size(package, name, 0x60000000);  // 1.5 GiB each
              }
            },
            "Update package is too large: more than 4294967296 bytes unpacked"},
        BrokenPackage{"more_entries_claimed_than_the_cap",
                      [](const fs::path& package) {
                        testing::write_zip(package, {{"a.bin", "a"}, {"b.bin", "b"}});
                        // Needed before the claim: one more than the cap is 1000001, which the
                        // 16-bit count of a plain end record, at most 65535, cannot hold. The
                        // archive really has two entries, so the claimed number alone must be
                        // enough for a refusal.
                        give_zip64_end(package);
                        claim_entries(package, kMaxEntries + 1);
                      },
                      "Update package is too large: more than 1000000 entries"},
        BrokenPackage{"inflates_past_its_declared_size",
                      [](const fs::path& package) {
                        testing::write_zip(package, {{"bomb.bin", std::string(200000, '\0')}});
                        // The directory now promises 1000 bytes while the data inflates to 200000,
                        // so the limit has to be kept while unpacking and not just by adding up
                        // declared sizes.
                        declare_size(package, "bomb.bin", 1000);
                      },
                      "Failed to extract update file: bomb.bin is larger than the package "
                      "declares"},
        BrokenPackage{"records_sharing_one_header", share_one_header,
                      "Update package contains entries that share data: a.bin and b.bin"},
        BrokenPackage{"record_inside_another_entrys_data", nest_one_entry_in_another,
                      "Update package contains entries that share data: outer.bin and inner.txt"},
        BrokenPackage{"link_entry",
                      package_with({{"ok.txt", "1"}, {"passwd", "/etc/passwd", 0120777}}),
                      "Update package contains a link or special file: passwd"},
        BrokenPackage{"pipe_entry", package_with({{"ok.txt", "1"}, {"pipe", "", 0010644}}),
                      "Update package contains a link or special file: pipe"},
        BrokenPackage{"checksum_mismatch",
                      [](const fs::path& package) {
                        // The last value asks for a stored entry; deflated, the text could not be
                        // found and flipped.
                        testing::write_zip(package, {{"data.bin", "STORED-CONTENT", {}, true}});
                        flip_stored_content(package, "STORED-CONTENT");
                      },
                      "Failed to extract update file: CRC error"},
        BrokenPackage{"truncated",
                      [](const fs::path& package) {
                        testing::write_zip(package, {{"data.bin", std::string(5000, 'x')}});
                        // The central directory and the end record are at the back of an archive,
                        // so half the file has lost them and no longer counts as a ZIP.
                        fs::resize_file(package, fs::file_size(package) / 2);
                      },
                      "Failed to read update package ZIP: Not a zip archive"},
        BrokenPackage{"not_a_zip",
                      [](const fs::path& package) { testing::write_file(package, "plain text"); },
                      "Failed to read update package ZIP: Not a zip archive"},
        BrokenPackage{"missing", [](const fs::path&) {},
                      "Failed to open update package: No such file or directory"}),
    [](const ::testing::TestParamInfo<BrokenPackage>& info) { return info.param.label; });

// The first entry a package holds, met by an extraction folder that has become read-only.
struct ReadOnlyCase {
  const char* label;
  // Its kind decides which step meets the read-only folder first: writing a file, making a folder
  // that has an entry, or making a parent folder that has none.
  ZipItem first;
  std::string failure;
};

class ExtractIntoAReadOnlyFolder : public ::testing::TestWithParam<ReadOnlyCase> {};

// No wait makes a read-only folder writable: the failure carries the system's code, and the
// attempts end at once.
TEST_P(ExtractIntoAReadOnlyFolder, FailsWithACauseThatWaitingCannotCure) {
  TempFolder temp;
  const fs::path package = temp.path() / "update.zip";
  // The "launcher" entry behind the first one must not change the outcome: the error has to be
  // that of the first entry.
  testing::write_zip(package, {GetParam().first, {"launcher", "new launcher", 0755}});
  const fs::path folder = temp.path() / "extract";
  fs::create_directories(folder);
  // The folder must exist before it can be mounted over. Declared after `temp`, this object is
  // destroyed before it, so the mount's owner goes while the folder is still there.
  testing::ReadOnlyMount read_only(folder);
  if (!read_only.mounted()) GTEST_SKIP() << "cannot mount a folder read-only here";

  auto extracted = extract(package, folder);
  ASSERT_FALSE(extracted.ok());
  EXPECT_EQ(extracted.error(), GetParam().failure);
  // Checks the code and not just the text, because waiting_cannot_cure decides by the code; an
  // error passed on with its message alone would fail here.
  EXPECT_EQ(extracted.cause(), std::errc::read_only_file_system);
  EXPECT_TRUE(waiting_cannot_cure(extracted.cause()));
}

INSTANTIATE_TEST_SUITE_P(
    Entries, ExtractIntoAReadOnlyFolder,
    ::testing::Values(
        ReadOnlyCase{
            "file", {"readme.txt", "new"}, "Failed to extract file: Read-only file system"},
        ReadOnlyCase{
            "folder", {"data/", ""}, "Failed to create extracted directory: Read-only file system"},
        ReadOnlyCase{"file_in_a_folder_without_an_entry",
                     {"data/readme.txt", "new"},
                     "Failed to create extracted parent directory: Read-only file system"}),
    [](const ::testing::TestParamInfo<ReadOnlyCase>& info) { return info.param.label; });

struct RefusedPackage {
  const char* label;
  // Puts "update.zip" into the folder "packages" (made 0755) of `root`; answers the reason.
  std::function<std::string(const fs::path& root)> make;
};

class OpenRefusedPackage : public ::testing::TestWithParam<RefusedPackage> {};

// Answers 0 when there is no such account. That is also root's number, so it cannot stand for
// another user, and the test takes it as a reason to skip.
uid_t nobody() {
  const passwd* entry = ::getpwnam("nobody");
  return entry == nullptr ? 0 : entry->pw_uid;
}

TEST_P(OpenRefusedPackage, AnotherUserCouldHaveChangedIt) {
  // Giving a file to another user takes root, and the cases with chown need a second account to
  // give it to.
  if (::geteuid() != 0 || nobody() == 0) GTEST_SKIP() << "needs root and the user nobody";
  TempFolder temp;
  const fs::path folder = temp.path() / "packages";
  fs::create_directories(folder);
  // Set outright, since a umask such as 002 would leave the new folder writable by its group and
  // the open could be refused for a reason other than the case's own.
  fs::permissions(folder, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                              fs::perms::others_read | fs::perms::others_exec);
  testing::write_zip(folder / "update.zip", {{"launcher", "new launcher"}});
  const std::string reason = GetParam().make(temp.path());

  auto opened = open_package(folder / "update.zip");
  ASSERT_FALSE(opened.ok());
  EXPECT_EQ(opened.error(), "Failed to open update package: " + reason);
}

INSTANTIATE_TEST_SUITE_P(
    Packages, OpenRefusedPackage,
    ::testing::Values(
        RefusedPackage{"folder_writable_by_all",
                       [](const fs::path& root) {
                         fs::permissions(root / "packages", fs::perms::all);
                         return "the package's folder " + (root / "packages").string() +
                                " can be written by other users";
                       }},
        RefusedPackage{"folder_of_another_user",
                       [](const fs::path& root) {
                         // EXPECT and not ASSERT: a failed ASSERT returns without a value, which
                         // does not compile in a function that returns a string.
                         EXPECT_EQ(::chown((root / "packages").c_str(), nobody(), 0), 0);
                         return "the package's folder " + (root / "packages").string() +
                                " belongs to another user";
                       }},
        RefusedPackage{"folder_a_link",
                       [](const fs::path& root) {
                         fs::rename(root / "packages", root / "elsewhere");
                         // The target is relative to the link's own folder, so it leads to the
                         // renamed one, whose owner and rights are unchanged. The link itself is
                         // the only thing left to refuse.
                         fs::create_directory_symlink("elsewhere", root / "packages");
                         return std::string("Not a directory");
                       }},
        RefusedPackage{"package_of_another_user",
                       [](const fs::path& root) {
                         // The folder stays root's, so the refusal must come from the owner of the
                         // file itself.
                         EXPECT_EQ(::chown((root / "packages" / "update.zip").c_str(), nobody(), 0),
                                   0);
                         return std::string("the package belongs to another user");
                       }},
        RefusedPackage{"package_writable_by_the_group",
                       [](const fs::path& root) {
                         // With `add` the other bits stay as they are; without it the file would
                         // be left with the group's write bit alone.
                         fs::permissions(root / "packages" / "update.zip", fs::perms::group_write,
                                         fs::perm_options::add);
                         return std::string("the package can be written by other users");
                       }},
        RefusedPackage{"package_a_link",
                       [](const fs::path& root) {
                         fs::rename(root / "packages" / "update.zip",
                                    root / "packages" / "real.zip");
                         fs::create_symlink("real.zip", root / "packages" / "update.zip");
                         // This is the system's text for ELOOP, the code that an open with
                         // O_NOFOLLOW gives when the last part of the path is a link.
                         return std::string("Too many levels of symbolic links");
                       }},
        RefusedPackage{"package_a_folder",
                       [](const fs::path& root) {
                         fs::remove(root / "packages" / "update.zip");
                         fs::create_directory(root / "packages" / "update.zip");
                         return std::string("the package is not a file");
                       }}),
    [](const ::testing::TestParamInfo<RefusedPackage>& info) { return info.param.label; });

TEST(ExtractPackage, RefusesEntriesThatAreNeitherStoredNorDeflated) {
  // The 1 asks whether libzip can compress with bzip2, which the test needs to build its package.
  // As the library knows the method, a refusal below cannot be put down to a libzip without it.
  if (!zip_compression_method_supported(ZIP_CM_BZIP2, 1)) GTEST_SKIP() << "no bzip2 in libzip";
  TempFolder temp;
  const fs::path package = temp.path() / "update.zip";
  testing::write_zip(package, {{"data.bin", "content"}});
  zip_t* archive = zip_open(package.c_str(), 0, nullptr);
  ASSERT_NE(archive, nullptr);
  zip_set_file_compression(archive, 0, ZIP_CM_BZIP2, 0);
  // libzip writes the changed method to the file only on closing, so this has to succeed before
  // the package is opened again.
  ASSERT_EQ(zip_close(archive), 0);

  auto extracted = extract(package, temp.path() / "extract");
  ASSERT_FALSE(extracted.ok());
  EXPECT_EQ(extracted.error(), "Failed to read ZIP entry: Compression method not supported");
}

}  // namespace
}  // namespace updater
