/*
 * Implements the lock file with Windows byte range locks, LockFileEx and UnlockFileEx. Callers
 * hold a C runtime descriptor; handle_of turns it back into the handle, and `at` puts the byte's
 * offset into the OVERLAPPED that both calls read it from. lock_file_byte_held works on a
 * short-lived handle of its own and needs no descriptor.
 */
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include "game/client_folder_lock_file.hpp"

namespace launcher {
namespace {

std::error_code last_error() { return {static_cast<int>(GetLastError()), std::system_category()}; }

HANDLE handle_of(int descriptor) { return reinterpret_cast<HANDLE>(_get_osfhandle(descriptor)); }

// Splits the offset into its low and high 32 bits: offset 1 gives Offset 1 and OffsetHigh 0.
OVERLAPPED at(std::uint64_t offset) {
  OVERLAPPED position{};
  position.Offset = static_cast<DWORD>(offset & 0xFFFFFFFFu);
  position.OffsetHigh = static_cast<DWORD>(offset >> 32);
  return position;
}

}  // namespace

// The handle is kept as a C runtime descriptor, so the lock holds one int on every system.
// Closing it closes the handle, which ends its locks.
std::error_code open_lock_file(const std::filesystem::path& lock_file, int& descriptor) {
  HANDLE handle = CreateFileW(lock_file.c_str(), GENERIC_READ | GENERIC_WRITE,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return last_error();
  descriptor = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_RDWR);
  // Until the descriptor exists, nothing else owns the handle, so it is closed here. The C runtime
  // reports this failure through errno and not GetLastError, hence the fixed code.
  if (descriptor < 0) {
    CloseHandle(handle);
    return std::make_error_code(std::errc::too_many_files_open);
  }
  return {};
}

LockOutcome lock_file_byte(int descriptor, std::uint64_t offset, bool wait,
                           std::error_code& error) {
  OVERLAPPED position = at(offset);
  // The handle was opened without FILE_FLAG_OVERLAPPED, so without LOCKFILE_FAIL_IMMEDIATELY the
  // call blocks until the byte is free.
  const DWORD flags = LOCKFILE_EXCLUSIVE_LOCK | (wait ? 0 : LOCKFILE_FAIL_IMMEDIATELY);
  if (LockFileEx(handle_of(descriptor), flags, 0, 1, 0, &position)) return LockOutcome::taken;
  const DWORD code = GetLastError();
  error = {static_cast<int>(code), std::system_category()};
  return code == ERROR_LOCK_VIOLATION ? LockOutcome::busy : LockOutcome::failed;
}

std::error_code unlock_file_byte(int descriptor, std::uint64_t offset) {
  OVERLAPPED position = at(offset);
  // The range must be exactly the one that was locked, one byte at the same offset, or Windows
  // refuses to unlock it.
  if (UnlockFileEx(handle_of(descriptor), 0, 1, 0, &position)) return {};
  return last_error();
}

// Windows cannot ask who holds a range; a shared lock taken and let go at once answers as well.
std::error_code lock_file_byte_held(const std::filesystem::path& lock_file, std::uint64_t offset,
                                    bool& held) {
  held = false;
  // FILE_FLAG_OPEN_REPARSE_POINT opens a link itself and not the file it points to.
  HANDLE handle = CreateFileW(lock_file.c_str(), GENERIC_READ,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    const DWORD code = GetLastError();
    if (code == ERROR_FILE_NOT_FOUND) return {};
    return {static_cast<int>(code), std::system_category()};
  }
  OVERLAPPED position = at(offset);
  std::error_code error;
  // With LOCKFILE_EXCLUSIVE_LOCK left out the request is for a shared lock, so two checks at the
  // same moment do not take each other for a holder, while an exclusive lock makes it fail at
  // once.
  if (LockFileEx(handle, LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &position)) {
    UnlockFileEx(handle, 0, 1, 0, &position);
  } else if (GetLastError() == ERROR_LOCK_VIOLATION) {
    held = true;
  } else {
    error = last_error();
  }
  CloseHandle(handle);
  return error;
}

void close_lock_file(int descriptor) { _close(descriptor); }

}  // namespace launcher
