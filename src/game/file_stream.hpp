// Opening a path as a C stream, whatever characters the path holds: std::fopen takes narrow
// text, which on Windows is the ANSI code page and cannot name every file.
#pragma once

#include <cstdio>
#include <filesystem>

namespace launcher {

// As std::fopen with `mode` ("rb", "wb", ...): null with errno set on failure.
std::FILE* open_file_stream(const std::filesystem::path& path, const char* mode);

}  // namespace launcher
