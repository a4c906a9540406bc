/*
 * Opens and flushes the files one after another, each through a handle of its own, and stops at
 * the first failure; the folder is not used.
 */
#include <windows.h>

#include <system_error>

#include "updater/disk_flush.hpp"

namespace updater {
namespace {

launcher::Error last_error() {
  return launcher::fail(
      std::error_code(static_cast<int>(GetLastError()), std::system_category()).message());
}

}  // namespace

launcher::Result<void> flush_to_disk(const std::vector<std::filesystem::path>& files,
                                     const std::filesystem::path&) {
  for (const std::filesystem::path& file : files) {
    // FlushFileBuffers requires a handle with write access, though nothing is written here.
    HANDLE handle = CreateFileW(file.c_str(), GENERIC_WRITE,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return last_error();
    const bool flushed = FlushFileBuffers(handle) != 0;
    // The error text is taken before CloseHandle, which may change the thread's last error.
    launcher::Result<void> result = flushed ? launcher::Result<void>() : last_error();
    CloseHandle(handle);
    LAUNCHER_TRY(result);
  }
  return {};
}

}  // namespace updater
