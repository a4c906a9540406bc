// The running program's own executable file and the names of the system's program files, and of
// the updater's log beside them.
#pragma once

#include <filesystem>
#include <string_view>

#include "lib/result.hpp"

namespace launcher {

#ifdef _WIN32
inline constexpr std::string_view kLauncherExecutableName = "launcher.exe";
inline constexpr std::string_view kUpdaterExecutableName = "updater.exe";
#else
inline constexpr std::string_view kLauncherExecutableName = "launcher";
inline constexpr std::string_view kUpdaterExecutableName = "updater";
#endif
inline constexpr std::string_view kUpdaterLogName = "updater.log";

// Absolute path of the running program's executable as the operating system reports it, or the
// operating system's error text.
Result<std::filesystem::path> current_executable_path();

}  // namespace launcher
