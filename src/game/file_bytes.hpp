// Whole-file reads and writes whose failures carry the operating system's text alone, so
// callers can put it after their own "Failed to ... {path}: " prefix.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "lib/result.hpp"

namespace launcher {

// True when the file system can describe `path` (it exists and is reachable).
bool metadata_available(const std::filesystem::path& path);

Result<std::string> read_file_bytes(const std::filesystem::path& path);

// Creates the file or replaces its content.
Result<void> write_file_bytes(const std::filesystem::path& path, std::string_view bytes);

}  // namespace launcher
