// A zstd frame that expands far beyond its own size, for tests of the decoded-size ceiling.
#pragma once

#include <zstd.h>

#include <algorithm>
#include <cstddef>
#include <memory>
#include <string>

namespace launcher::testing {

// One frame of `size` zero bytes, compressed a mebibyte at a time: a few kilobytes of input
// whose content is never held whole.
inline std::string zstd_zero_frame(std::size_t size) {
  std::unique_ptr<ZSTD_CCtx, decltype(&ZSTD_freeCCtx)> context(ZSTD_createCCtx(), ZSTD_freeCCtx);
  const std::string zeros(std::size_t{1} << 20, '\0');
  std::string out(ZSTD_CStreamOutSize(), '\0');
  std::string frame;
  for (std::size_t left = size;;) {
    const std::size_t take = std::min(left, zeros.size());
    left -= take;
    ZSTD_inBuffer in{zeros.data(), take, 0};
    const ZSTD_EndDirective mode = left == 0 ? ZSTD_e_end : ZSTD_e_continue;
    std::size_t pending = 1;
    while (in.pos < in.size || (mode == ZSTD_e_end && pending != 0)) {
      ZSTD_outBuffer output{out.data(), out.size(), 0};
      pending = ZSTD_compressStream2(context.get(), &output, &in, mode);
      frame.append(out.data(), output.pos);
    }
    if (left == 0) return frame;
  }
}

}  // namespace launcher::testing
