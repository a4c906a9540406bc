#include "game/zstd_decompress.hpp"

#include <gtest/gtest.h>
#include <zstd.h>

#include <algorithm>
#include <memory>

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

// The whole input in one piece, and in pieces of a few bytes, as a download delivers it.
constexpr std::size_t kWhole = 0;
constexpr std::size_t kPieceSizes[] = {kWhole, 7, 4096};

Result<std::string> decode(std::string_view compressed, std::uint64_t expected_size,
                           std::size_t piece) {
  ZstdStreamDecoder decoder(expected_size);
  std::string output;
  if (piece == kWhole) piece = std::max<std::size_t>(compressed.size(), 1);
  for (std::size_t at = 0; at < compressed.size(); at += piece) {
    LAUNCHER_TRY(decoder.feed(compressed.substr(at, piece), output));
  }
  LAUNCHER_TRY(decoder.finish(output));
  return output;
}

TEST(ZstdStreamDecoder, RestoresContentLargerThanOneOutputChunk) {
  const std::string content = sample(1'000'000);
  const std::string compressed = compress(content);
  for (std::size_t piece : kPieceSizes) {
    auto out = decode(compressed, content.size(), piece);
    ASSERT_TRUE(out.ok()) << "pieces of " << piece << ": " << out.error();
    EXPECT_EQ(*out, content) << "pieces of " << piece;
  }
}

TEST(ZstdStreamDecoder, ContentEndingExactlyOnAnOutputChunkBoundary) {
  for (std::size_t chunks : {1, 2, 8, 33}) {
    const std::string content = sample(chunks * ZSTD_DStreamOutSize());
    for (std::size_t piece : {kWhole, std::size_t{4096}}) {
      auto out = decode(compress(content), content.size(), piece);
      ASSERT_TRUE(out.ok()) << chunks << " chunks: " << out.error();
      EXPECT_EQ(*out, content) << chunks << " chunks, pieces of " << piece;
    }
  }
}

// Table of what comes out: frames joined, output cut one byte past the expected size, and a
// shorter content whole; alike for every way the input is cut.
TEST(ZstdStreamDecoder, OutputIsTheSameForEveryPieceSize) {
  const std::string long_content = sample(500'000);
  const struct {
    const char* label;
    std::string compressed;
    std::uint64_t expected_size;
    std::string output;
  } cases[] = {
      {"concatenated frames", compress("first,") + compress("second"), 12, "first,second"},
      {"longer than expected", compress(long_content), 1000, long_content.substr(0, 1001)},
      {"shorter than expected", compress("short"), 100, "short"},
  };
  for (const auto& c : cases) {
    for (std::size_t piece : kPieceSizes) {
      auto out = decode(c.compressed, c.expected_size, piece);
      ASSERT_TRUE(out.ok()) << c.label << ", pieces of " << piece << ": " << out.error();
      EXPECT_EQ(*out, c.output) << c.label << ", pieces of " << piece;
    }
  }
}

TEST(ZstdStreamDecoder, RefusesInputThatIsNotCompleteZstdWithOneTextForEveryPieceSize) {
  const std::string whole = compress(sample(100'000));
  // With the frame's checksum on, a flipped byte anywhere is caught.
  std::unique_ptr<ZSTD_CCtx, decltype(&ZSTD_freeCCtx)> context(ZSTD_createCCtx(), ZSTD_freeCCtx);
  ZSTD_CCtx_setParameter(context.get(), ZSTD_c_checksumFlag, 1);
  const std::string content = sample(100'000);
  std::string corrupt(ZSTD_compressBound(content.size()), '\0');
  corrupt.resize(ZSTD_compress2(context.get(), corrupt.data(), corrupt.size(), content.data(),
                                content.size()));
  corrupt[corrupt.size() / 2] = static_cast<char>(corrupt[corrupt.size() / 2] ^ 0x5a);
  const struct {
    const char* name;
    std::string input;
  } cases[] = {
      {"empty", ""},
      {"not zstd", "plain text, not a frame"},
      {"cut short", whole.substr(0, whole.size() / 2)},
      {"corrupt in the middle", corrupt},
  };
  for (const auto& c : cases) {
    auto reference = decode(c.input, 100'000, kWhole);
    ASSERT_FALSE(reference.ok()) << c.name;
    EXPECT_FALSE(reference.error().empty()) << c.name;
    for (std::size_t piece : kPieceSizes) {
      auto out = decode(c.input, 100'000, piece);
      ASSERT_FALSE(out.ok()) << c.name << ", pieces of " << piece;
      EXPECT_EQ(out.error(), reference.error()) << c.name << ", pieces of " << piece;
    }
  }
}

}  // namespace
}  // namespace launcher
