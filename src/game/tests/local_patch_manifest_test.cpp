/*
 * Checks the text, the writing and the reading of the record that holds a client's patch level. A
 * record becomes JSON text, is enciphered into a temporary file, and counts as the client's record
 * once it is renamed to data.00C. Reading goes the other way and has three outcomes: the stored
 * record, a clean one at level 0, or an error when the path cannot be read. The parameterised
 * cases feed altered copies of one valid record through the same reader.
 */
#include "game/local_patch_manifest.hpp"

#include <gtest/gtest.h>

#include <span>

#include "game/test_temp_folder.hpp"
#include "game/tests/file_helpers.hpp"
#include "kxfile/file.hpp"

namespace launcher {
namespace {

using launcher::TempFolder;
using testing::folder_names;
using testing::read_file;
using testing::write_file;

// Takes the text by value because the cipher changes the bytes in place; the length stays the
// same.
std::string enciphered(std::string text) {
  kxfile::cipher(std::span<char>(text.data(), text.size()));
  return text;
}

// Written without blanks, since the cases below alter it by searching for exact pieces of this
// text.
const std::string kValidK =
    R"({"format":"greyhollows-local-patch-version","formatVersion":1,"clientKey":"k",)"
    R"("patchVersion":7,"appliedPatches":[3,7]})";

// The text ends at the closing brace, with no line break after it.
TEST(LocalPatchManifestText, CleanRecordIsSevenLinesWithEmptyListInline) {
  EXPECT_EQ(local_patch_manifest_text(LocalPatchManifest::clean("k")),
            "{\n"
            "  \"format\": \"greyhollows-local-patch-version\",\n"
            "  \"formatVersion\": 1,\n"
            "  \"clientKey\": \"k\",\n"
            "  \"patchVersion\": 0,\n"
            "  \"appliedPatches\": []\n"
            "}");
}

// The quote in the client key must come out as a backslash and a quote, or the JSON would end the
// string early.
TEST(LocalPatchManifestText, ListNumbersStandOnePerLineAndTextsAreEscaped) {
  LocalPatchManifest record = LocalPatchManifest::clean("a\"b");
  record.patch_version = 5;
  record.applied_patches = {1, 3, 5};
  EXPECT_EQ(local_patch_manifest_text(record),
            "{\n"
            "  \"format\": \"greyhollows-local-patch-version\",\n"
            "  \"formatVersion\": 1,\n"
            "  \"clientKey\": \"a\\\"b\",\n"
            "  \"patchVersion\": 5,\n"
            "  \"appliedPatches\": [\n"
            "    1,\n"
            "    3,\n"
            "    5\n"
            "  ]\n"
            "}");
}

// Writing leaves data.00C alone; the caller's rename puts the new record in place, so a failed
// write cannot harm the old one.
TEST(LocalPatchManifestWrite, WritesEncipheredTextToTempAndReadsBackAfterMove) {
  TempFolder folder;
  LocalPatchManifest record = LocalPatchManifest::clean("client-a");
  record.patch_version = 9;
  record.applied_patches = {2, 9};

  auto temp = write_local_patch_manifest_temp(folder.path(), record);
  ASSERT_TRUE(temp.ok()) << temp.error();
  EXPECT_EQ(*temp, folder.path() / "data.00C.patch.tmp");
  EXPECT_EQ(read_file(*temp), enciphered(local_patch_manifest_text(record)));
  EXPECT_FALSE(std::filesystem::exists(folder.path() / "data.00C"));

  std::filesystem::rename(*temp, folder.path() / "data.00C");
  auto back = read_local_patch_manifest(folder.path(), "client-a");
  ASSERT_TRUE(back.ok()) << back.error();
  EXPECT_EQ(*back, record);
}

// A folder at the temporary name makes the write fail, and the message must give both the path and
// the system's cause.
TEST(LocalPatchManifestWrite, ReportsAnUnwritableTemporaryFile) {
  TempFolder folder;
  std::filesystem::create_directory(folder.path() / "data.00C.patch.tmp");
  auto temp = write_local_patch_manifest_temp(folder.path(), LocalPatchManifest::clean("k"));
  ASSERT_FALSE(temp.ok());
  EXPECT_EQ(temp.error(), "Failed to write temporary local patch version " +
                              (folder.path() / "data.00C.patch.tmp").string() + ": File exists");
}

// The byte FF is not valid UTF-8, so no JSON can be made. This must come to light before a file is
// created, hence the empty folder.
TEST(LocalPatchManifestWrite, ReportsATextThatCannotBeSerialised) {
  TempFolder folder;
  auto temp = write_local_patch_manifest_temp(folder.path(), LocalPatchManifest::clean("\xFF"));
  ASSERT_FALSE(temp.ok());
  // Searching backwards from position 0 tests for a prefix; the JSON library's own wording after
  // it is left open.
  EXPECT_EQ(temp.error().rfind("Failed to serialize local patch version: ", 0), 0u);
  EXPECT_TRUE(folder_names(folder.path()).empty());
}

TEST(LocalPatchManifestRead, MissingFileGivesCleanRecordAndCreatesNothing) {
  TempFolder folder;
  auto record = read_local_patch_manifest(folder.path(), "k");
  ASSERT_TRUE(record.ok());
  EXPECT_EQ(*record, LocalPatchManifest::clean("k"));
  EXPECT_TRUE(folder_names(folder.path()).empty());
}

// Unlike a missing file, this must not pass for level 0.
TEST(LocalPatchManifestRead, AFolderInPlaceOfTheRecordIsAReadFailure) {
  TempFolder folder;
  std::filesystem::create_directory(folder.path() / "data.00C");
  auto record = read_local_patch_manifest(folder.path(), "k");
  ASSERT_FALSE(record.ok());
  EXPECT_EQ(record.error(), "Failed to read local patch version " +
                                (folder.path() / "data.00C").string() + ": Is a directory");
}

// The name also becomes the test's suffix, so it must hold letters and digits without blanks.
struct ReadCase {
  const char* name;
  std::string file_bytes;
  bool accepted;  // otherwise the clean record for "k"
  friend void PrintTo(const ReadCase& c, std::ostream* out) { *out << c.name; }
};

class LocalPatchManifestReadCases : public ::testing::TestWithParam<ReadCase> {};

// An unusable record is no error: the read succeeds and gives level 0.
TEST_P(LocalPatchManifestReadCases, AcceptsOnlyAnEncipheredRecordOfThisFormatAndClient) {
  TempFolder folder;
  write_file(folder.path() / "data.00C", GetParam().file_bytes);
  auto record = read_local_patch_manifest(folder.path(), "k");
  ASSERT_TRUE(record.ok()) << record.error();
  if (GetParam().accepted) {
    EXPECT_EQ(record->patch_version, 7u);
    EXPECT_EQ(record->applied_patches, (std::vector<std::uint32_t>{3, 7}));
  } else {
    EXPECT_EQ(*record, LocalPatchManifest::clean("k"));
  }
  // Reading never repairs or removes the file, even when its content is refused.
  EXPECT_EQ(read_file(folder.path() / "data.00C"), GetParam().file_bytes);
}

// Changes the first match; if there is none, the standard library throws, so a case cannot
// silently test the unaltered text.
std::string replace(std::string text, std::string_view from, std::string_view to) {
  text.replace(text.find(from), from.size(), to);
  return text;
}

// Extra keys, trailing blanks and the array form with its values in field order are accepted. A
// repeated key is refused even though both values are "k".
INSTANTIATE_TEST_SUITE_P(
    Cases, LocalPatchManifestReadCases,
    ::testing::Values(
        ReadCase{"Valid", enciphered(kValidK), true},
        ReadCase{"ExtraKey", enciphered(replace(kValidK, "{", R"({"note":"x",)")), true},
        ReadCase{"ArrayForm", enciphered(R"(["greyhollows-local-patch-version",1,"k",7,[3,7]])"),
                 true},
        ReadCase{"TrailingBlanks", enciphered(kValidK + " \n"), true},
        ReadCase{"FourBytes", enciphered("{}  "), false},
        ReadCase{"FiveBytesNotARecord", enciphered("{}   "), false},
        ReadCase{"PlainJson", kValidK, false},
        ReadCase{"OtherClient", enciphered(replace(kValidK, "\"k\"", "\"other\"")), false},
        ReadCase{"ClientDiffersInCase", enciphered(replace(kValidK, "\"k\"", "\"K\"")), false},
        ReadCase{"FormatVersionTwo",
                 enciphered(replace(kValidK, "\"formatVersion\":1", "\"formatVersion\":2")), false},
        ReadCase{"TagInOtherCase", enciphered(replace(kValidK, "greyhollows", "GreyHollows")),
                 false},
        ReadCase{"WithoutAppliedPatches",
                 enciphered(replace(kValidK, R"(,"appliedPatches":[3,7])", "")), false},
        ReadCase{"NegativePatchVersion",
                 enciphered(replace(kValidK, "\"patchVersion\":7", "\"patchVersion\":-7")), false},
        ReadCase{"RepeatedKey", enciphered(replace(kValidK, "{", R"({"clientKey":"k",)")), false},
        ReadCase{"TrailingText", enciphered(kValidK + " x"), false}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace launcher
