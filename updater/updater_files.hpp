// Names of the files the updater reads, writes and starts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/executable_path.hpp"
#include "platform/process_ids.hpp"
#include "updater/staged_updater.hpp"

namespace updater {

using launcher::kMaxProcessIdDigits;
using launcher::kStagedUpdaterFileName;
using launcher::kUpdaterExecutableName;
inline constexpr std::string_view kLogFileName = launcher::kUpdaterLogName;
inline constexpr std::string_view kExtractionFolderPrefix = "launcher-update-extract-";
// A new file is written beside the one it replaces as "{file}{kSuccessorSuffix}{pid}".
inline constexpr std::string_view kSuccessorSuffix = ".update-";
#ifdef _WIN32
inline constexpr std::string_view kSwapFileName = "updater.swap.exe";
inline constexpr std::string_view kCleanupScriptName = "cleanup_updater_swap.cmd";
#else
inline constexpr std::string_view kSwapFileName = "updater.swap";
inline constexpr std::string_view kCleanupScriptName = "cleanup_updater_swap.sh";
#endif
// Whether the install folder's disk tells names apart only up to letter case, as Windows' does.
#ifdef _WIN32
inline constexpr bool kNamesIgnoreLetterCase = true;
#else
inline constexpr bool kNamesIgnoreLetterCase = false;
#endif
// Whether create_private_folder ends a folder's name in "-" and six random letters or digits:
// mkdtemp does; a Windows account's temporary folder is its own and needs none.
#ifdef _WIN32
inline constexpr bool kPrivateFolderHasRandomEnding = false;
#else
inline constexpr bool kPrivateFolderHasRandomEnding = true;
#endif

// Access bits of unpacked and installed files: the two programs always get kProgramMode; any
// other file keeps its recorded bits within kRecordedModeMask (nothing writable by group or
// others, no special bits) plus kOwnerReadWrite, or kUnrecordedMode when none were recorded.
inline constexpr std::uint32_t kProgramMode = 0755;
inline constexpr std::uint32_t kRecordedModeMask = 0755;
inline constexpr std::uint32_t kOwnerReadWrite = 0600;
inline constexpr std::uint32_t kUnrecordedMode = 0644;

// The bits a file other than the two programs keeps of `bits`.
constexpr std::uint32_t kept_mode(std::uint32_t bits) {
  return (bits & kRecordedModeMask) | kOwnerReadWrite;
}

// The file-type bits of a recorded Unix mode, and the type of a plain file.
inline constexpr std::uint32_t kFileTypeMask = 0170000;
inline constexpr std::uint32_t kRegularFileType = 0100000;

}  // namespace updater
