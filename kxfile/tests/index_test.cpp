/*
 * Checks the archive index in both directions: append_index_record writes a record as a length
 * byte, the name, then offset and size, and parse_index deciphers a buffer in place and reads the
 * records back. Helpers build plain or enciphered buffers, and the tests compare what comes back
 * with what went in, then cut or re-key the bytes. An empty key means no deciphering, and no key
 * means the built-in one.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "kxfile/file.hpp"

namespace kxfile {
namespace {

using Bytes = std::vector<std::uint8_t>;

IndexFile record(std::string name, std::uint32_t offset, std::uint32_t size) {
  // Taken before the name is moved from. The cast holds for names up to 255 bytes; 256 would wrap
  // to 0.
  const auto length = static_cast<std::uint8_t>(name.size());
  return IndexFile{std::move(name), offset, size, length};
}

Bytes plain_index(const std::vector<IndexFile>& records) {
  Bytes bytes;
  for (const auto& r : records) EXPECT_TRUE(append_index_record(bytes, r)) << r.name;
  return bytes;
}

Bytes enciphered_index(const std::vector<IndexFile>& records) {
  Bytes bytes = plain_index(records);
  cipher(bytes);
  return bytes;
}

TEST(IndexLayoutTest, RecordIsLengthNameOffsetSizeLittleEndian) {
  EXPECT_EQ(plain_index({record("ab", 0x04030201, 0xa0b0c0d0)}),
            (Bytes{0x02, 'a', 'b', 0x01, 0x02, 0x03, 0x04, 0xd0, 0xc0, 0xb0, 0xa0}));
}

TEST(IndexLayoutTest, LengthByteComesFromTheNameNotTheStoredLength) {
  IndexFile stale = record("abc", 1, 2);
  stale.name_len = 9;
  const Bytes bytes = plain_index({stale});
  // One length byte, 3 for the name and 4 each for offset and size; the stale 9 plays no part.
  ASSERT_EQ(bytes.size(), 12u);
  EXPECT_EQ(bytes[0], 3);
}

TEST(IndexLayoutTest, NameOf256BytesCannotBeStored) {
  // A byte already in the buffer shows that a refused record leaves earlier content as it was.
  Bytes bytes = {0x42};
  EXPECT_FALSE(append_index_record(bytes, IndexFile{std::string(256, 'n'), 0, 0, 0}));
  EXPECT_EQ(bytes, Bytes{0x42});
  EXPECT_TRUE(append_index_record(bytes, IndexFile{std::string(255, 'n'), 0, 0, 0}));
  EXPECT_EQ(bytes.size(), 1u + 9u + 255u);
}

TEST(ParseIndexTest, GeneratedIndexComesBackInFileOrder) {
  // Empty, longest, non-UTF-8 and repeated names with extreme offsets and sizes: the parser must
  // not sort, merge or reject them.
  const std::vector<IndexFile> records = {
      record("ui/button.dds", 0, 4096),
      record("", 17, 0),
      record("sound/theme.ogg", 4096, 0xffffffff),
      record(std::string(255, 'x'), 0xffffffff, 1),
      record("\xff\xfe raw bytes", 12, 34),
      record("ui/button.dds", 8192, 4096),
  };
  Bytes bytes = enciphered_index(records);
  const auto parsed = parse_index(bytes);
  ASSERT_TRUE(parsed.ok()) << error_text(parsed.error());
  EXPECT_EQ(parsed.value(), records);
  EXPECT_EQ(bytes, plain_index(records)) << "the buffer is deciphered in place";
}

TEST(ParseIndexTest, SingleRecordsOfEveryShape) {
  const struct {
    const char* label;
    IndexFile only;
  } cases[] = {
      {"empty name takes 9 bytes", record("", 5, 6)},
      {"one-byte name", record("a", 0, 0)},
      {"longest name", record(std::string(255, 'z'), 1, 2)},
  };
  for (const auto& c : cases) {
    Bytes bytes = enciphered_index({c.only});
    const auto parsed = parse_index(bytes);
    ASSERT_TRUE(parsed.ok()) << c.label;
    EXPECT_EQ(parsed.value(), std::vector<IndexFile>{c.only}) << c.label;
  }
}

TEST(ParseIndexTest, EmptyBufferIsInvalidLengthAndStaysEmpty) {
  Bytes bytes;
  const auto parsed = parse_index(bytes);
  ASSERT_FALSE(parsed.ok());
  EXPECT_EQ(parsed.error(), KXError::InvalidLength);
  EXPECT_TRUE(bytes.empty());
}

TEST(ParseIndexTest, RecordCutShortGivesUnknownAndNoRecords) {
  const Bytes whole = plain_index({record("first", 1, 2), record("second", 3, 4)});
  // The second record takes 1 + 6 + 4 + 4 = 15 bytes. Cuts of 1 to 14 leave it partly there; a cut
  // of 15 would end cleanly after the first.
  for (std::size_t cut = 1; cut < 15; ++cut) {
    Bytes bytes(whole.begin(), whole.end() - static_cast<std::ptrdiff_t>(cut));
    cipher(bytes);
    const auto parsed = parse_index(bytes);
    ASSERT_FALSE(parsed.ok()) << "cut " << cut;
    EXPECT_EQ(parsed.error(), KXError::Unknown) << "cut " << cut;
    EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), whole.begin()))
        << "the buffer stays deciphered, cut " << cut;
  }
}

TEST(ParseIndexTest, LengthByteAloneRunsPastTheEnd) {
  // Read as a name length of 0, with the 8 bytes of offset and size absent.
  Bytes bytes = {0x00};
  const auto parsed = parse_index(bytes, ByteView{});
  ASSERT_FALSE(parsed.ok());
  EXPECT_EQ(parsed.error(), KXError::Unknown);
}

TEST(ParseIndexTest, KeyChoosesHowTheBufferIsDeciphered) {
  const std::vector<IndexFile> records = {record("maps/town.nx3", 10, 20)};
  const Bytes own_key = {0x13, 0x37};

  Bytes plain = plain_index(records);
  const auto from_plain = parse_index(plain, ByteView{});
  ASSERT_TRUE(from_plain.ok());
  EXPECT_EQ(from_plain.value(), records);

  Bytes with_own_key = plain_index(records);
  cipher(with_own_key, own_key);
  const auto from_own_key = parse_index(with_own_key, own_key);
  ASSERT_TRUE(from_own_key.ok());
  EXPECT_EQ(from_own_key.value(), records);
}

}  // namespace
}  // namespace kxfile
