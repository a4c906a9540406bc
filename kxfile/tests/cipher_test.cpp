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

TEST(CipherTest, TextBufferIsTreatedLikeBytes) {
  std::string text = "{\"format\": 1}";
  Bytes bytes(text.begin(), text.end());
  cipher(text);
  cipher(bytes);
  EXPECT_EQ(Bytes(text.begin(), text.end()), bytes);
}

}  // namespace
}  // namespace kxfile
