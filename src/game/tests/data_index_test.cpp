#include "game/data_index.hpp"

#include <gtest/gtest.h>

#include <span>

#include "game/test_temp_folder.hpp"
#include "game/tests/file_helpers.hpp"

namespace launcher {
namespace {

using launcher::TempFolder;
using testing::read_file;
using testing::write_file;

kxfile::IndexFile record(std::string name, std::uint32_t offset, std::uint32_t size) {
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
  kxfile::cipher(std::span<char>(bytes.data(), bytes.size()));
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
  longest.name_len = 3;
  ASSERT_TRUE(write_data_index_temp(folder.path(), {longest}).ok());
  std::filesystem::rename(folder.path() / "data.000.patch.tmp", folder.path() / "data.000");
  auto back = read_data_index(folder.path());
  ASSERT_TRUE(back.ok());
  EXPECT_EQ((*back)[0].name_len, 255);

  auto too_long = write_data_index_temp(folder.path(), {record(std::string(256, 'n'), 0, 0)});
  ASSERT_FALSE(too_long.ok());
  EXPECT_EQ(too_long.error(), "data.000 entry hash is too long: 256 bytes");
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

TEST(PackFileName, ThreeDigitsWithLeadingZeros) {
  EXPECT_EQ(pack_file_name(1), "data.001");
  EXPECT_EQ(pack_file_name(8), "data.008");
}

struct HashCase {
  const char* name;
  std::string bytes;
  std::string text;
  friend void PrintTo(const HashCase& c, std::ostream* out) { *out << c.name; }
};

class EntryHashString : public ::testing::TestWithParam<HashCase> {};

TEST_P(EntryHashString, ReplacesEachInvalidSequenceWithOneReplacementCharacter) {
  EXPECT_EQ(entry_hash_string(record(GetParam().bytes, 0, 0)), GetParam().text);
}

const std::string kFffd = "\xEF\xBF\xBD";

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
