// The file a loaded module (the program itself or a library) was loaded from. Windows only.
#pragma once

#include <windows.h>

#include <filesystem>

#include "lib/result.hpp"

namespace launcher {

// The module's absolute path as the system reports it, at any length; null is the program.
Result<std::filesystem::path> module_file_path(HMODULE module);

}  // namespace launcher
