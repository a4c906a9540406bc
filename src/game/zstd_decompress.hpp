// zstd decompression of input that arrives in pieces, with a ceiling on the output.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "lib/result.hpp"

struct ZSTD_DCtx_s;

namespace launcher {

// Decodes every zstd frame of the input fed to it. Output beyond `expected_size` bytes is not
// kept: decoding stops once the output holds expected_size + 1 bytes, so a caller that compares
// the length with what it expected sees the mismatch without the whole (possibly huge) content
// ever being held. Feeding the input in any pieces gives the output and the error text of one
// piece. Used by one thread at a time.
class ZstdStreamDecoder {
 public:
  explicit ZstdStreamDecoder(std::uint64_t expected_size);

  // Decodes `compressed` and appends what comes out to `output`. Fails with the decompressor's
  // text for corrupt input; after a failure, or once the ceiling is reached, it decodes nothing.
  Result<void> feed(std::string_view compressed, std::string& output);
  // Whether the input fed so far ends where it may: after a complete frame, or past the
  // ceiling. Fails for no input at all and for a frame cut short.
  Result<void> finish(const std::string& output) const;

 private:
  struct ContextDeleter {
    void operator()(ZSTD_DCtx_s* context) const;
  };
  std::unique_ptr<ZSTD_DCtx_s, ContextDeleter> context_;
  std::uint64_t ceiling_;
  std::vector<char> chunk_;
  std::size_t frame_remainder_ = 0;
  bool any_input_ = false;
  bool failed_ = false;
};

}  // namespace launcher
