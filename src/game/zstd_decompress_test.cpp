#include "game/zstd_decompress.hpp"

#include <gtest/gtest.h>
#include <zstd.h>

namespace launcher {
namespace {

std::string compress(std::string_view content) {
  std::string out(ZSTD_compressBound(content.size()), '\0');
  std::size_t size = ZSTD_compress(out.data(), out.size(), content.data(), content.size(), 3);
  out.resize(size);
  return out;
}

std::string sample(std::size_t size) {
  std::string content;
  for (std::size_t i = 0; i < size; ++i) content.push_back(static_cast<char>((i * 31) ^ (i >> 9)));
  return content;
}

TEST(ZstdDecompressBounded, RestoresContentLargerThanOneOutputChunk) {
  const std::string content = sample(1'000'000);
  auto out = zstd_decompress_bounded(compress(content), content.size());
  ASSERT_TRUE(out.ok()) << out.error();
  EXPECT_EQ(*out, content);
}

TEST(ZstdDecompressBounded, ContentEndingExactlyOnAnOutputChunkBoundary) {
  for (std::size_t chunks : {1, 2, 8, 33}) {
    const std::string content = sample(chunks * ZSTD_DStreamOutSize());
    auto out = zstd_decompress_bounded(compress(content), content.size());
    ASSERT_TRUE(out.ok()) << chunks << " chunks: " << out.error();
    EXPECT_EQ(*out, content) << chunks << " chunks";
  }
}

TEST(ZstdDecompressBounded, JoinsConcatenatedFrames) {
  auto out = zstd_decompress_bounded(compress("first,") + compress("second"), 12);
  ASSERT_TRUE(out.ok()) << out.error();
  EXPECT_EQ(*out, "first,second");
}

TEST(ZstdDecompressBounded, StopsOneBytePastTheExpectedSize) {
  const std::string content = sample(500'000);
  auto out = zstd_decompress_bounded(compress(content), 1000);
  ASSERT_TRUE(out.ok()) << out.error();
  EXPECT_EQ(*out, content.substr(0, 1001));
}

TEST(ZstdDecompressBounded, ShorterContentComesBackWhole) {
  auto out = zstd_decompress_bounded(compress("short"), 100);
  ASSERT_TRUE(out.ok()) << out.error();
  EXPECT_EQ(*out, "short");
}

TEST(ZstdDecompressBounded, RefusesInputThatIsNotCompleteZstd) {
  const std::string whole = compress(sample(100'000));
  struct Case {
    const char* name;
    std::string input;
  };
  const Case cases[] = {
      {"empty", ""},
      {"not zstd", "plain text, not a frame"},
      {"cut short", whole.substr(0, whole.size() / 2)},
  };
  for (const Case& c : cases) {
    auto out = zstd_decompress_bounded(c.input, 100'000);
    ASSERT_FALSE(out.ok()) << c.name;
    EXPECT_FALSE(out.error().empty()) << c.name;
  }
}

}  // namespace
}  // namespace launcher
