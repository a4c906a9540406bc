// Names of the files the updater reads, writes and starts.
#pragma once

#include <string_view>

#include "platform/executable_path.hpp"

namespace updater {

using launcher::kUpdaterExecutableName;
inline constexpr std::string_view kLogFileName = "updater.log";
inline constexpr std::string_view kStagedUpdaterFileName = "updater.new";
inline constexpr std::string_view kExtractionFolderPrefix = "launcher-update-extract-";
#ifdef _WIN32
inline constexpr std::string_view kSwapFileName = "updater.swap.exe";
inline constexpr std::string_view kCleanupScriptName = "cleanup_updater_swap.cmd";
#else
inline constexpr std::string_view kSwapFileName = "updater.swap";
inline constexpr std::string_view kCleanupScriptName = "cleanup_updater_swap.sh";
#endif

}  // namespace updater
