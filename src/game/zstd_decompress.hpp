// zstd decompression of input that arrives in pieces, with a ceiling on the output.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

#include "lib/result.hpp"

struct ZSTD_DCtx_s;

namespace launcher {

// Decodes every zstd frame of the input fed to it and hands the output on in pieces of at most
// one output chunk (ZSTD_DStreamOutSize), so nothing beyond that chunk is ever held here. At
// most `expected_size` bytes are handed on: decoding stops at the first byte past them, and
// overflowed() tells so, whatever size the input would expand to. Feeding the input in any
// pieces gives the same output and the same error text. Used by one thread at a time.
class ZstdStreamDecoder {
 public:
  // Takes one piece of output; answering false stops the decoding for good (the sink keeps
  // its own reason).
  using Sink = std::function<bool(std::string_view)>;

  explicit ZstdStreamDecoder(std::uint64_t expected_size);

  // Decodes `compressed` and hands what comes out to `sink`. Fails with the decompressor's
  // text for corrupt input; after a failure, a refusing sink or an overflow it decodes nothing.
  Result<void> feed(std::string_view compressed, const Sink& sink);
  // Whether the input fed so far ends where it may: after a complete frame, or past the
  // ceiling. Fails for no input at all and for a frame cut short.
  Result<void> finish() const;

  // Bytes handed to the sink so far.
  std::uint64_t decoded() const { return decoded_; }
  // The input expands to more than the expected size.
  bool overflowed() const { return overflowed_; }

 private:
  struct ContextDeleter {
    void operator()(ZSTD_DCtx_s* context) const;
  };
  std::unique_ptr<ZSTD_DCtx_s, ContextDeleter> context_;
  std::uint64_t expected_size_;
  std::vector<char> chunk_;
  std::uint64_t decoded_ = 0;
  std::size_t frame_remainder_ = 0;
  bool any_input_ = false;
  bool stopped_ = false;  // failed, refused by the sink or overflowed
  bool overflowed_ = false;
};

}  // namespace launcher
