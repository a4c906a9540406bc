/*
 * Checks how the index file data.000 is encoded, read back and used to find an entry in its pack.
 * Records become enciphered bytes through write_data_index_temp or encode_data_index, and
 * read_data_index or read_client_entry takes them from data.000. The writer only makes a temporary
 * file, so a test renames it to data.000 before reading. Further tests cover the failure texts,
 * the pack file names and the text form of names that are not valid UTF-8.
 */
#include "game/data_index.hpp"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cstdlib>
#include <span>

#include "game/client_archive.hpp"
#include "game/test_temp_folder.hpp"
#include "game/tests/file_helpers.hpp"
#include "kxfile/name.hpp"

namespace launcher {
namespace {

using launcher::TempFolder;
using testing::read_file;
using testing::write_file;

kxfile::IndexFile record(std::string name, std::uint32_t offset, std::uint32_t size) {
  // The length is taken before the name is moved from. It is a single byte, so a name of 256 bytes
  // wraps to 0.
  const auto length = static_cast<std::uint8_t>(name.size());
  return kxfile::IndexFile{std::move(name), offset, size, length};
}

TEST(DataIndex, WrittenTempIsTheEncipheredLayoutAndReadsBack) {
  TempFolder folder;
  const std::vector<kxfile::IndexFile> records = {record("ab", 0x01020304, 5), record("", 7, 0)};
  auto temp = write_data_index_temp(folder.path(), records);
  ASSERT_TRUE(temp.ok()) << temp.error();
  EXPECT_EQ(*temp, folder.path() / "data.000.patch.tmp");

  std::string bytes = read_file(*temp);
  // The same call that enciphers a hand-made index further down deciphers this one: the cipher is
  // its own inverse.
  kxfile::cipher(std::span<char>(bytes.data(), bytes.size()));
  // A record is a length byte, the name, then offset and size as four bytes each, lowest byte
  // first, so 0x01020304 is stored as 04 03 02 01. The records take 11 and 9 bytes, together 20;
  // the length is passed because the literal holds zero bytes. The literal is split after \x02
  // because "ab" would otherwise be read as more hex digits of the escape.
  EXPECT_EQ(bytes, std::string("\x02"
                               "ab\x04\x03\x02\x01\x05\x00\x00\x00"
                               "\x00\x07\x00\x00\x00\x00\x00\x00\x00",
                               20));

  std::filesystem::rename(*temp, folder.path() / "data.000");
  auto back = read_data_index(folder.path());
  ASSERT_TRUE(back.ok()) << back.error();
  EXPECT_EQ(*back, records);
}

TEST(DataIndex, NameLengthCountsTheNameBytesNotTheStoredLength) {
  TempFolder folder;
  kxfile::IndexFile longest = record(std::string(255, 'n'), 1, 2);
  // Wrong on purpose: the writer must count the 255 bytes of the name, the most a length byte can
  // express, and not copy this field.
  longest.name_len = 3;
  ASSERT_TRUE(write_data_index_temp(folder.path(), {longest}).ok());
  std::filesystem::rename(folder.path() / "data.000.patch.tmp", folder.path() / "data.000");
  auto back = read_data_index(folder.path());
  ASSERT_TRUE(back.ok());
  EXPECT_EQ((*back)[0].name_len, 255);

  auto too_long = write_data_index_temp(folder.path(), {record(std::string(256, 'n'), 0, 0)});
  ASSERT_FALSE(too_long.ok());
  EXPECT_EQ(too_long.error(), "data.000 entry hash is too long: 256 bytes");
  // The first temporary file was renamed away, so a file found here could only come from the
  // refused write.
  EXPECT_FALSE(std::filesystem::exists(folder.path() / "data.000.patch.tmp"));
}

TEST(DataIndex, ReadFailuresNameThePath) {
  TempFolder folder;
  const std::string path = (folder.path() / "data.000").string();
  auto missing = read_data_index(folder.path());
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error(), "Failed to read " + path + ": No such file or directory");

  write_file(folder.path() / "data.000", "");
  auto empty = read_data_index(folder.path());
  ASSERT_FALSE(empty.ok());
  EXPECT_EQ(empty.error(), "Failed to parse " + path + ": Invalid buffer or data length");

  // The length byte promises 5 name bytes and only 2 follow. The bytes are enciphered below
  // because the reader deciphers before it parses.
  std::string cut(
      "\x05"
      "ab",
      3);
  kxfile::cipher(std::span<char>(cut.data(), cut.size()));
  write_file(folder.path() / "data.000", cut);
  auto truncated = read_data_index(folder.path());
  ASSERT_FALSE(truncated.ok());
  EXPECT_EQ(truncated.error(), "Failed to parse " + path + ": Unknown error");
}

// AddressSanitizer reserves its shadow memory as address space, so it cannot run under a limit.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kAddressSpaceCanBeLimited = false;
#else
constexpr bool kAddressSpaceCanBeLimited = true;
#endif

// An index may claim any size; reading an entry checks the claim against its pack first. The
// reads run under a 1 GiB address-space limit, which a 4 GiB buffer for the claim would break.
TEST(ClientEntry, ClaimsBeyondThePackAreRefusedBeforeAnyBufferIsMade) {
  TempFolder folder;
  ASSERT_TRUE(write_game_client(folder.path(), {{"a.txt", "hello"}}).ok());
  const std::string pack = (folder.path() / pack_file_name(kxfile::get_file_no("a.txt"))).string();
  // The pack holds the 5 bytes of "hello", so offset plus size may reach 5 at most: 5 + 0 still
  // fits and gives an empty entry, while 1 + 5 = 6 runs past the end.
  const struct {
    std::uint32_t offset, size;
    std::string outcome;  // the content, or the error
  } cases[] = {
      {0, 5, "hello"},
      {5, 0, ""},
      {0, 0xFFFFFFFF, "Entry a.txt runs past the end of " + pack},
      {0xFFFFFFF0, 5, "Entry a.txt runs past the end of " + pack},
      {1, 5, "Entry a.txt runs past the end of " + pack},
  };
  for (const auto& c : cases) {
    // Only the index is rewritten for a case; the pack stays as built, so the claim and the real
    // length can disagree.
    auto index = encode_data_index({record("a.txt", c.offset, c.size)});
    ASSERT_TRUE(index.ok());
    write_file(folder.path() / "data.000",
               std::string(reinterpret_cast<const char*>(index->data()), index->size()));
    // EXPECT_EXIT runs this in a child process, so neither the lowered limit nor the exit reaches
    // the test itself. The outcome is compared in the child, and exit code 0 is its only way to
    // report a match.
    auto read_under_limit = [&] {
      const rlimit limit{1UL << 30, 1UL << 30};
      if (kAddressSpaceCanBeLimited) setrlimit(RLIMIT_AS, &limit);
      auto entry = read_client_entry(folder.path(), "a.txt");
      std::exit((entry.ok() ? *entry : entry.error()) == c.outcome ? 0 : 1);
    };
    EXPECT_EXIT(read_under_limit(), ::testing::ExitedWithCode(0), "") << c.offset << " " << c.size;
  }
}

TEST(PackFileName, ThreeDigitsWithLeadingZeros) {
  EXPECT_EQ(pack_file_name(1), "data.001");
  EXPECT_EQ(pack_file_name(8), "data.008");
}

// The bytes of a name in the index and the text they must turn into. The case's name becomes part
// of the test name, so it must be unique and made of characters that gtest accepts there.
struct HashCase {
  const char* name;
  std::string bytes;
  std::string text;
  // Lets gtest print the short name instead of a dump of the members.
  friend void PrintTo(const HashCase& c, std::ostream* out) { *out << c.name; }
};

class EntryHashString : public ::testing::TestWithParam<HashCase> {};

TEST_P(EntryHashString, ReplacesEachInvalidSequenceWithOneReplacementCharacter) {
  EXPECT_EQ(entry_hash_string(record(GetParam().bytes, 0, 0)), GetParam().text);
}

// U+FFFD, the Unicode replacement character, in UTF-8.
const std::string kFffd = "\xEF\xBF\xBD";

// One replacement covers the longest valid beginning of a character, not each byte. E2 82 could
// begin a three-byte character, so the pair gives one, as does F0 9F 98 at the end. C0 and AF can
// never begin one and give two; ED may not be followed by A0, so ED A0 80 gives three.
INSTANTIATE_TEST_SUITE_P(
    Cases, EntryHashString,
    ::testing::Values(HashCase{"Ascii", "ui/button.dds", "ui/button.dds"},
                      HashCase{"ValidMultiByte", "caf\xC3\xA9\xF0\x9F\x98\x80",
                               "caf\xC3\xA9\xF0\x9F\x98\x80"},
                      HashCase{"LoneContinuation", "a\x80z", "a" + kFffd + "z"},
                      HashCase{"TruncatedThreeByte", "a\xE2\x82z", "a" + kFffd + "z"},
                      HashCase{"TruncatedAtEnd", "a\xF0\x9F\x98", "a" + kFffd},
                      HashCase{"Overlong", "\xC0\xAF", kFffd + kFffd},
                      HashCase{"Surrogate", "\xED\xA0\x80", kFffd + kFffd + kFffd},
                      HashCase{"InvalidLead", "\xFFx", kFffd + "x"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace launcher
