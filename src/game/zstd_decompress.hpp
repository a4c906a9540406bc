// Whole-buffer zstd decompression with a ceiling on the output.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "lib/result.hpp"

namespace launcher {

// Decompresses every zstd frame in `compressed`. Output beyond `expected_size` bytes is not
// kept: decoding stops once the output holds expected_size + 1 bytes, so a caller that compares
// the length with what it expected sees the mismatch without the whole (possibly huge) content
// ever being held. Fails with the decompressor's text for corrupt or truncated input.
Result<std::string> zstd_decompress_bounded(std::string_view compressed,
                                            std::uint64_t expected_size);

}  // namespace launcher
