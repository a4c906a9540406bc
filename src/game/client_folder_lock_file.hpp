// Each system's part of ClientFolderLock (client_folder_lock_posix.cpp, _win32.cpp): the lock
// file and exclusive locks on single bytes of it, owned by the open file, so two threads of one
// process keep apart as two processes do.
#pragma once

#include <cstdint>
#include <filesystem>
#include <system_error>

namespace launcher {

enum class LockOutcome { taken, busy, failed };

// Opens `lock_file`, creating it when missing. The descriptor is not inherited by started
// processes.
std::error_code open_lock_file(const std::filesystem::path& lock_file, int& descriptor);

// Locks byte `offset` of the file exclusively; `wait` waits for another holder to let go,
// otherwise another holder gives `busy`. Failed: `error` says why.
LockOutcome lock_file_byte(int descriptor, std::uint64_t offset, bool wait, std::error_code& error);

std::error_code unlock_file_byte(int descriptor, std::uint64_t offset);

// Whether another open file holds byte `offset` of `lock_file`, which is only looked at: never
// made, written or locked, nor reached through a link. A missing file is held by no one.
std::error_code lock_file_byte_held(const std::filesystem::path& lock_file, std::uint64_t offset,
                                    bool& held);

// Closes the descriptor, which ends every lock it holds.
void close_lock_file(int descriptor);

}  // namespace launcher
