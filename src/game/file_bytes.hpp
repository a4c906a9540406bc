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

// True when anything has the name, a link included whatever it points at (or fails to).
bool name_taken(const std::filesystem::path& path);

Result<std::string> read_file_bytes(const std::filesystem::path& path);

// Creates the file or replaces its content.
Result<void> write_file_bytes(const std::filesystem::path& path, std::string_view bytes);

// Writes a successor or journal file that is about to be renamed into place: a leftover under
// the name (from a job that died; callers hold the client folder's lock) is removed, the file
// is created exclusively, so no other writer can share it, and its data is on the disk when
// this returns. A failed write removes the partial file.
Result<void> write_new_file_synced(const std::filesystem::path& path, std::string_view bytes);

// Flushes a file's data, or a folder's entries (names created, renamed or removed), to the disk.
Result<void> sync_path(const std::filesystem::path& path);

}  // namespace launcher
