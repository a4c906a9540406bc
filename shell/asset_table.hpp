// The page files compiled into the program: each entry holds its path, MIME type and
// Brotli-compressed bytes. Tables are generated at build time by tools/asset_embedder and live
// in static storage for the whole run; lookups are safe from any thread.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "lib/result.hpp"

namespace launcher {

struct EmbeddedAsset {
  std::string_view path;  // begins with "/", e.g. "/launcher.html"
  std::string_view mime_type;
  const unsigned char* compressed;
  std::size_t compressed_size;
};

struct ServedAsset {
  std::string_view mime_type;
  std::string bytes;
};

// The entry whose key is exactly `path`, or nothing.
const EmbeddedAsset* find_asset(std::span<const EmbeddedAsset> table, std::string_view path);

// The decompressed bytes of `path`: nothing when the table lacks it, an error when its stored
// bytes do not decompress.
std::optional<Result<ServedAsset>> load_asset(std::span<const EmbeddedAsset> table,
                                              std::string_view path);

// The tables the build generates (see ui/CMakeLists.txt and shell/CMakeLists.txt).
std::span<const EmbeddedAsset> page_assets();
std::span<const EmbeddedAsset> window_icon_assets();

}  // namespace launcher
