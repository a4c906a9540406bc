// Each system's part of ClientFolderLock (client_folder_lock_posix.cpp, _win32.cpp): the lock
// file, taken without waiting, and its release.
#pragma once

#include <filesystem>
#include <system_error>

namespace launcher {

enum class LockOutcome { taken, busy, failed };

// Opens `lock_file`, creating it when missing, and locks it exclusively without waiting. Taken:
// `descriptor` holds the lock and is not inherited by started processes. Busy: another holder
// has it. Failed: `error` says why.
LockOutcome try_lock_file(const std::filesystem::path& lock_file, int& descriptor,
                          std::error_code& error);

// Ends the lock and closes its descriptor.
void release_lock_file(int descriptor);

}  // namespace launcher
