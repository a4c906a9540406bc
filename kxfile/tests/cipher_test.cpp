#include <gtest/gtest.h>

#include <cstdint>
#include <numeric>
#include <string>
#include <vector>

#include "kxfile/file.hpp"

namespace kxfile {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes sample(std::size_t length) {
  Bytes bytes(length);
  std::iota(bytes.begin(), bytes.end(), std::uint8_t{7});
  return bytes;
}

TEST(CipherTest, BuiltInKeyRepeatsEvery256Bytes) {
  Bytes zeros(600, 0);
  cipher(zeros);
  const auto key = builtin_key();
  for (std::size_t i = 0; i < zeros.size(); ++i) ASSERT_EQ(zeros[i], key[i % 256]) << "byte " << i;
}

TEST(CipherTest, GivenKeyIsCombinedByPosition) {
  Bytes data = {0x00, 0xff, 0x0f, 0xf0, 0xaa};
  const Bytes key = {0x01, 0x02};
  cipher(data, key);
  EXPECT_EQ(data, (Bytes{0x01, 0xfd, 0x0e, 0xf2, 0xab}));
}

TEST(CipherTest, TwiceWithTheSameKeyRestoresTheData) {
  const Bytes short_key = {0x5a, 0x00, 0xc3};
  const struct {
    const char* label;
    std::optional<ByteView> key;
    std::size_t length;
  } cases[] = {
      {"built-in key, longer than the key", std::nullopt, 1000},
      {"built-in key, one byte", std::nullopt, 1},
      {"short key", ByteView(short_key), 17},
  };
  for (const auto& c : cases) {
    Bytes data = sample(c.length);
    cipher(data, c.key);
    EXPECT_NE(data, sample(c.length)) << c.label;
    cipher(data, c.key);
    EXPECT_EQ(data, sample(c.length)) << c.label;
  }
}

TEST(CipherTest, EmptyBufferOrEmptyKeyChangesNothing) {
  Bytes empty;
  cipher(empty);
  EXPECT_TRUE(empty.empty());

  Bytes data = sample(32);
  cipher(data, ByteView{});
  EXPECT_EQ(data, sample(32));
}

TEST(CipherTest, KeyPositionRestartsOnEveryCall) {
  Bytes data = sample(64);
  cipher(data);
  std::span<std::uint8_t> tail = std::span(data).subspan(10);
  cipher(tail);
  EXPECT_FALSE(std::equal(tail.begin(), tail.end(), sample(64).begin() + 10));
}

// FNV-1a of a whole buffer: one number that changes with any byte, inside or outside the span.
std::uint64_t fingerprint(const Bytes& bytes) {
  std::uint64_t hash = 14695981039346656037ULL;
  for (const std::uint8_t byte : bytes) {
    hash ^= byte;
    hash *= 1099511628211ULL;
  }
  return hash;
}

// The enciphered bytes are part of the archive format, so they are pinned as the cipher has
// always produced them: spans at unaligned starts, of lengths around and across the key
// length, with keys shorter and longer than the built-in one. The fingerprint covers the
// whole buffer, so bytes before and after the span must stay as they were.
TEST(CipherTest, OutputIsPinnedForSpansAtAnyStartAndLength) {
  const Bytes three = {0x5a, 0x00, 0xc3};
  const Bytes one = {0x9e};
  Bytes long_key(300);
  for (std::size_t i = 0; i < long_key.size(); ++i) {
    long_key[i] = static_cast<std::uint8_t>(i * 37 + 11);
  }
  const struct {
    std::size_t start;
    std::size_t length;
    std::optional<ByteView> key;
    std::uint64_t expected;
  } cases[] = {
      {0, 0, std::nullopt, 0xe9cb7e836d7fd0c5ULL},
      {0, 1, std::nullopt, 0xafa77270260a40d4ULL},
      {1, 255, std::nullopt, 0x2317fed6de4573bfULL},
      {3, 256, std::nullopt, 0x740688a3e46c9b42ULL},
      {7, 257, std::nullopt, 0xa31bef0e7a8930a1ULL},
      {0, 4096, std::nullopt, 0x626f609e0cbcb365ULL},
      {13, 4099, std::nullopt, 0xf74044582aa28b76ULL},
      {255, 1000, std::nullopt, 0xb3aa25a3924f9173ULL},
      {5, 4000, ByteView(three), 0x619428991ade9c1cULL},
      {2, 17, ByteView(one), 0x5202039bd2f6d5a3ULL},
      {9, 3001, ByteView(one), 0x2eb6d56588653aefULL},
      {1, 4500, ByteView(long_key), 0x6653257ac6321f89ULL},
  };
  for (const auto& c : cases) {
    Bytes buffer(5000);
    for (std::size_t i = 0; i < buffer.size(); ++i) {
      buffer[i] = static_cast<std::uint8_t>(i * 131 + 7);
    }
    cipher(std::span(buffer).subspan(c.start, c.length), c.key);
    EXPECT_EQ(fingerprint(buffer), c.expected) << "start " << c.start << ", length " << c.length
                                               << ", key length " << (c.key ? c.key->size() : 256);
  }
}

TEST(CipherTest, TextBufferIsTreatedLikeBytes) {
  std::string text = "{\"format\": 1}";
  Bytes bytes(text.begin(), text.end());
  cipher(text);
  cipher(bytes);
  EXPECT_EQ(Bytes(text.begin(), text.end()), bytes);
}

}  // namespace
}  // namespace kxfile
