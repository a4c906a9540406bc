/*
 * Finds embedded files by path and unpacks them with Brotli's streaming decoder. load_asset looks
 * the path up with find_asset, decompresses the entry in memory and pairs the bytes with the
 * entry's MIME type.
 */
#include "shell/asset_table.hpp"

#include <brotli/decode.h>

#include <memory>

namespace launcher {
namespace {

struct DecoderDeleter {
  void operator()(BrotliDecoderState* state) const { BrotliDecoderDestroyInstance(state); }
};

Result<std::string> decompress(const EmbeddedAsset& asset) {
  std::unique_ptr<BrotliDecoderState, DecoderDeleter> decoder(
      BrotliDecoderCreateInstance(nullptr, nullptr, nullptr));
  if (!decoder) return fail("Failed to decompress " + std::string(asset.path) + ": out of memory");
  std::string out;
  // The decoder advances both of these, so they live outside the loop and carry on from round to
  // round.
  std::size_t available_in = asset.compressed_size;
  const std::uint8_t* next_in = asset.compressed;
  for (;;) {
    std::uint8_t chunk[16384];
    std::size_t available_out = sizeof chunk;
    std::uint8_t* next_out = chunk;
    const auto status = BrotliDecoderDecompressStream(decoder.get(), &available_in, &next_in,
                                                      &available_out, &next_out, nullptr);
    // Whatever this round wrote is kept before the status is looked at: with 16000 of 16384 bytes
    // left free, 384 are appended.
    out.append(reinterpret_cast<const char*>(chunk), sizeof chunk - available_out);
    if (status == BROTLI_DECODER_RESULT_SUCCESS) return out;
    if (status == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) continue;
    // The whole input was offered at the start, so a request for more means the stored bytes end
    // too soon.
    const char* cause = status == BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT
                            ? "truncated data"
                            : BrotliDecoderErrorString(BrotliDecoderGetErrorCode(decoder.get()));
    return fail("Failed to decompress " + std::string(asset.path) + ": " + cause);
  }
}

}  // namespace

const EmbeddedAsset* find_asset(std::span<const EmbeddedAsset> table, std::string_view path) {
  for (const auto& asset : table) {
    if (asset.path == path) return &asset;
  }
  return nullptr;
}

std::optional<Result<ServedAsset>> load_asset(std::span<const EmbeddedAsset> table,
                                              std::string_view path) {
  const EmbeddedAsset* asset = find_asset(table, path);
  if (asset == nullptr) return std::nullopt;
  auto bytes = decompress(*asset);
  if (!bytes) return Result<ServedAsset>(std::move(bytes).take_error());
  // The MIME type stays a view into the table's text, while the bytes are owned.
  return Result<ServedAsset>(ServedAsset{asset->mime_type, std::move(*bytes)});
}

}  // namespace launcher
