#include "game/zstd_decompress.hpp"

#include <zstd.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace launcher {
namespace {

struct DecompressionContextDeleter {
  void operator()(ZSTD_DCtx* context) const { ZSTD_freeDCtx(context); }
};

}  // namespace

Result<std::string> zstd_decompress_bounded(std::string_view compressed,
                                            std::uint64_t expected_size) {
  std::unique_ptr<ZSTD_DCtx, DecompressionContextDeleter> context(ZSTD_createDCtx());
  if (!context) return fail("cannot allocate a zstd decompression context");

  // One byte past the expected size is enough to show that the content is longer.
  const std::uint64_t ceiling = expected_size == UINT64_MAX ? expected_size : expected_size + 1;
  std::string output;
  try {
    // Reserving only maps address space; pages are touched as the content arrives, so a
    // size the site overstates costs nothing real.
    output.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(ceiling, output.max_size())));
  } catch (const std::exception&) {
    // Without the reservation the content still fits by growing.
  }

  std::vector<char> chunk(ZSTD_DStreamOutSize());
  ZSTD_inBuffer in{compressed.data(), compressed.size(), 0};
  std::size_t frame_remainder = 0;
  bool more = !compressed.empty();
  while (more && output.size() < ceiling) {
    ZSTD_outBuffer out{chunk.data(), chunk.size(), 0};
    frame_remainder = ZSTD_decompressStream(context.get(), &out, &in);
    if (ZSTD_isError(frame_remainder)) return fail(ZSTD_getErrorName(frame_remainder));
    output.append(chunk.data(), static_cast<std::size_t>(
                                    std::min<std::uint64_t>(out.pos, ceiling - output.size())));
    // Input left, or a full chunk of an unfinished frame: decoded data may still wait inside
    // the context. A finished frame with no input left is the end (asking again would start
    // a new, empty frame).
    more = in.pos < in.size || (out.pos == out.size && frame_remainder != 0);
  }
  if (output.size() < ceiling) {
    if (compressed.empty()) return fail("no zstd frame in the input");
    if (frame_remainder != 0) return fail("incomplete zstd frame at the end of the input");
  }
  return output;
}

}  // namespace launcher
