#include "game/zstd_decompress.hpp"

#include <zstd.h>

#include <algorithm>

namespace launcher {

void ZstdStreamDecoder::ContextDeleter::operator()(ZSTD_DCtx* context) const {
  ZSTD_freeDCtx(context);
}

ZstdStreamDecoder::ZstdStreamDecoder(std::uint64_t expected_size)
    : context_(ZSTD_createDCtx()), expected_size_(expected_size), chunk_(ZSTD_DStreamOutSize()) {}

Result<void> ZstdStreamDecoder::feed(std::string_view compressed, const Sink& sink) {
  if (!context_) return fail("cannot allocate a zstd decompression context");
  if (compressed.empty() || stopped_) return {};
  any_input_ = true;
  ZSTD_inBuffer in{compressed.data(), compressed.size(), 0};
  bool more = true;
  while (more) {
    ZSTD_outBuffer out{chunk_.data(), chunk_.size(), 0};
    frame_remainder_ = ZSTD_decompressStream(context_.get(), &out, &in);
    if (ZSTD_isError(frame_remainder_)) {
      stopped_ = true;
      return fail(ZSTD_getErrorName(frame_remainder_));
    }
    const std::uint64_t room = expected_size_ - decoded_;
    const auto kept = static_cast<std::size_t>(std::min<std::uint64_t>(out.pos, room));
    if (kept > 0 && !sink(std::string_view(chunk_.data(), kept))) stopped_ = true;
    decoded_ += kept;
    if (out.pos > room) overflowed_ = stopped_ = true;
    if (stopped_) return {};
    // Input left, or a full chunk of an unfinished frame: decoded data may still wait inside
    // the context. A finished frame with no input left ends this piece (asking again would
    // start a new, empty frame).
    more = in.pos < in.size || (out.pos == out.size && frame_remainder_ != 0);
  }
  return {};
}

Result<void> ZstdStreamDecoder::finish() const {
  if (!context_) return fail("cannot allocate a zstd decompression context");
  if (overflowed_) return {};
  if (!any_input_) return fail("no zstd frame in the input");
  if (frame_remainder_ != 0) return fail("incomplete zstd frame at the end of the input");
  return {};
}

}  // namespace launcher
