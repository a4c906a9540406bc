#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include "game/client_folder_lock_file.hpp"

namespace launcher {
namespace {

// The whole file, exclusively; a shared lock would leave out LOCKFILE_EXCLUSIVE_LOCK. Either
// fails at once instead of waiting.
constexpr DWORD kExclusiveLock = LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY;

}  // namespace

// The handle is kept as a C runtime descriptor, so the lock holds one int on every system.
// Closing it closes the handle, which ends the lock.
LockOutcome try_lock_file(const std::filesystem::path& lock_file, int& descriptor,
                          std::error_code& error) {
  HANDLE handle = CreateFileW(lock_file.c_str(), GENERIC_READ | GENERIC_WRITE,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    error = {static_cast<int>(GetLastError()), std::system_category()};
    return LockOutcome::failed;
  }
  OVERLAPPED whole_file{};
  if (!LockFileEx(handle, kExclusiveLock, 0, MAXDWORD, MAXDWORD, &whole_file)) {
    const DWORD code = GetLastError();
    error = {static_cast<int>(code), std::system_category()};
    CloseHandle(handle);
    return code == ERROR_LOCK_VIOLATION ? LockOutcome::busy : LockOutcome::failed;
  }
  descriptor = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_RDWR);
  if (descriptor < 0) {
    error = std::make_error_code(std::errc::too_many_files_open);
    CloseHandle(handle);
    return LockOutcome::failed;
  }
  return LockOutcome::taken;
}

void release_lock_file(int descriptor) { _close(descriptor); }

}  // namespace launcher
