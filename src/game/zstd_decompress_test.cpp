/*
 * Checks a streaming zstd decoder by compressing known bytes, feeding them back and comparing what
 * reaches the sink. Most tests go through decode(), which cuts the input into pieces, feeds them
 * in order, calls finish() after the last one and returns either the gathered output or an error.
 * They repeat each input with several piece sizes, because neither output nor error text may
 * depend on where the input is cut. The last test drives the decoder directly, since its sink
 * stops early.
 */
#include "game/zstd_decompress.hpp"

#include <gtest/gtest.h>
#include <zstd.h>

#include <algorithm>
#include <memory>

#include "game/tests/zstd_bomb.hpp"

namespace launcher {
namespace {

std::string compress(std::string_view content) {
  // ZSTD_compressBound gives the worst-case size, so the output always has room; the string is
  // then cut to the bytes really written.
  std::string out(ZSTD_compressBound(content.size()), '\0');
  std::size_t size = ZSTD_compress(out.data(), out.size(), content.data(), content.size(), 3);
  out.resize(size);
  return out;
}

std::string sample(std::size_t size) {
  std::string content;
  // The low byte of i * 31 repeats every 256 bytes, so i >> 9 shifts the pattern every 512: byte 0
  // is 0 and byte 512 is 1.
  for (std::size_t i = 0; i < size; ++i) content.push_back(static_cast<char>((i * 31) ^ (i >> 9)));
  return content;
}

// The whole input in one piece, and in pieces of a few bytes, as a download delivers it.
constexpr std::size_t kWhole = 0;
constexpr std::size_t kPieceSizes[] = {kWhole, 7, 4096};

struct Decoded {
  std::string output;
  bool overflowed = false;
};

Result<Decoded> decode(std::string_view compressed, std::uint64_t expected_size,
                       std::size_t piece) {
  ZstdStreamDecoder decoder(expected_size);
  Decoded decoded;
  auto keep = [&](std::string_view bytes) {
    // EXPECT and not ASSERT here: a failed ASSERT returns without a value, which a lambda
    // returning bool cannot do.
    EXPECT_LE(bytes.size(), ZSTD_DStreamOutSize());
    decoded.output.append(bytes);
    return true;
  };
  // kWhole is 0, which as a step would never advance the loop. Empty input skips the loop
  // altogether, so finish() alone has to reject it.
  if (piece == kWhole) piece = std::max<std::size_t>(compressed.size(), 1);
  for (std::size_t at = 0; at < compressed.size(); at += piece) {
    LAUNCHER_TRY(decoder.feed(compressed.substr(at, piece), keep));
  }
  LAUNCHER_TRY(decoder.finish());
  // decoded() counts what the sink was given, not what was cut off: 1000 for the 500,000-byte
  // content with 1000 expected.
  EXPECT_EQ(decoder.decoded(), decoded.output.size());
  decoded.overflowed = decoder.overflowed();
  return decoded;
}

TEST(ZstdStreamDecoder, RestoresContentLargerThanOneOutputChunk) {
  const std::string content = sample(1'000'000);
  const std::string compressed = compress(content);
  for (std::size_t piece : kPieceSizes) {
    auto out = decode(compressed, content.size(), piece);
    ASSERT_TRUE(out.ok()) << "pieces of " << piece << ": " << out.error();
    EXPECT_EQ(out->output, content) << "pieces of " << piece;
    EXPECT_FALSE(out->overflowed);
  }
}

TEST(ZstdStreamDecoder, ContentEndingExactlyOnAnOutputChunkBoundary) {
  // A full output buffer may mean that more is waiting or that the content has just ended; whole
  // multiples of the chunk size land on that case each time.
  for (std::size_t chunks : {1, 2, 8, 33}) {
    const std::string content = sample(chunks * ZSTD_DStreamOutSize());
    for (std::size_t piece : {kWhole, std::size_t{4096}}) {
      auto out = decode(compress(content), content.size(), piece);
      ASSERT_TRUE(out.ok()) << chunks << " chunks: " << out.error();
      EXPECT_EQ(out->output, content) << chunks << " chunks, pieces of " << piece;
    }
  }
}

// Table of what comes out: frames joined, output cut at the expected size when there is more,
// and a shorter content whole; alike for every way the input is cut.
TEST(ZstdStreamDecoder, OutputIsTheSameForEveryPieceSize) {
  const std::string long_content = sample(500'000);
  // Reaching the expected size is no overflow, one byte past it is: "first,second" is exactly 12
  // bytes and leaves the flag false, while "123456" against 5 gives "12345" and sets it. Neither
  // too much nor too little content is an error.
  const struct {
    const char* label;
    std::string compressed;
    std::uint64_t expected_size;
    std::string output;
    bool overflowed;
  } cases[] = {
      {"concatenated frames", compress("first,") + compress("second"), 12, "first,second", false},
      {"longer than expected", compress(long_content), 1000, long_content.substr(0, 1000), true},
      {"one byte longer", compress("123456"), 5, "12345", true},
      {"256 MiB of zeros", testing::zstd_zero_frame(std::size_t{1} << 28), 3, std::string(3, '\0'),
       true},
      {"shorter than expected", compress("short"), 100, "short", false},
      {"nothing expected", compress("x"), 0, "", true},
  };
  for (const auto& c : cases) {
    for (std::size_t piece : kPieceSizes) {
      auto out = decode(c.compressed, c.expected_size, piece);
      ASSERT_TRUE(out.ok()) << c.label << ", pieces of " << piece << ": " << out.error();
      EXPECT_EQ(out->output, c.output) << c.label << ", pieces of " << piece;
      EXPECT_EQ(out->overflowed, c.overflowed) << c.label << ", pieces of " << piece;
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
  // Xor with a nonzero value always changes the byte, whatever it was.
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
    // Without this, two empty error texts would compare equal below and the test would pass on
    // errors that say nothing.
    EXPECT_FALSE(reference.error().empty()) << c.name;
    for (std::size_t piece : kPieceSizes) {
      auto out = decode(c.input, 100'000, piece);
      ASSERT_FALSE(out.ok()) << c.name << ", pieces of " << piece;
      EXPECT_EQ(out.error(), reference.error()) << c.name << ", pieces of " << piece;
    }
  }
}

TEST(ZstdStreamDecoder, ASinkThatRefusesStopsTheDecoding) {
  const std::string content = sample(1'000'000);
  ZstdStreamDecoder decoder(content.size());
  std::size_t pieces = 0;
  // Accepts the first piece and refuses the second.
  auto refuse_second = [&](std::string_view) { return ++pieces < 2; };
  ASSERT_TRUE(decoder.feed(compress(content), refuse_second).ok());
  // A refusal is not an error, and it lasts: feeding a further frame succeeds but does not call
  // the sink, so the count stays at 2.
  ASSERT_TRUE(decoder.feed(compress("more"), refuse_second).ok());
  EXPECT_EQ(pieces, 2u);
  // The refused piece is counted too, hence two full chunks.
  EXPECT_EQ(decoder.decoded(), 2 * ZSTD_DStreamOutSize());
  EXPECT_FALSE(decoder.overflowed());
}

}  // namespace
}  // namespace launcher
