// SHA-256 of the client executable and the comparison with digests the site gives.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "lib/result.hpp"
#include "lib/sha256.hpp"

namespace launcher {

// Reads the file through one 65,536-byte buffer; the file is never held whole in memory.
// Messages name the file as the client executable ("Failed to open client executable ...").
Result<std::string> sha256_file_hex(const std::filesystem::path& path);

}  // namespace launcher
