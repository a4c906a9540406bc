#include <windows.h>

#include <charconv>
#include <string>
#include <system_error>
#include <vector>

#include "platform/wide_text_win32.hpp"
#include "updater/install_lock.hpp"

namespace launcher {
namespace {

namespace fs = std::filesystem;

std::string last_error_text() {
  return std::error_code(static_cast<int>(GetLastError()), std::system_category()).message();
}

bool is_plain_file(const BY_HANDLE_FILE_INFORMATION& info) {
  return (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) == 0;
}

// The handle a variable's text names, or none.
HANDLE handle_named(const std::wstring& text) {
  const std::string digits = narrow_to_utf8(text);
  std::intptr_t value = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (digits.empty() || error != std::errc() || end != digits.data() + digits.size() ||
      value <= 0) {
    return nullptr;
  }
  return reinterpret_cast<HANDLE>(value);
}

// Whether `handle` is open on the plain file that `lock_file` names (not through a link). The
// name is opened for its attributes alone, which the lock's holder does not refuse.
bool is_lock_file(HANDLE handle, const fs::path& lock_file) {
  BY_HANDLE_FILE_INFORMATION passed{};
  if (GetFileType(handle) != FILE_TYPE_DISK || !GetFileInformationByHandle(handle, &passed) ||
      !is_plain_file(passed)) {
    return false;
  }
  HANDLE named = CreateFileW(lock_file.c_str(), FILE_READ_ATTRIBUTES,
                             FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                             OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (named == INVALID_HANDLE_VALUE) return false;
  BY_HANDLE_FILE_INFORMATION found{};
  const bool same = GetFileInformationByHandle(named, &found) &&
                    found.dwVolumeSerialNumber == passed.dwVolumeSerialNumber &&
                    found.nFileIndexHigh == passed.nFileIndexHigh &&
                    found.nFileIndexLow == passed.nFileIndexLow;
  CloseHandle(named);
  return same;
}

}  // namespace

// The lock is the file opened without sharing: while any handle to that opening is open (the
// launcher's, or the copy a started updater inherited), no one else can open the file to read or
// write it. Byte-range locks would not do: they end with the process that took them.
Result<std::optional<InstallLock>> InstallLock::take(const fs::path& install_folder) {
  const fs::path file = install_folder / kInstallLockName;
  const auto failure = [&](const std::string& cause) {
    return fail("Failed to lock " + narrow_to_utf8(file.wstring()) +
                " for the launcher update: " + cause);
  };
  HANDLE handle = CreateFileW(file.c_str(), GENERIC_READ, 0, nullptr, OPEN_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    if (GetLastError() == ERROR_SHARING_VIOLATION) return std::optional<InstallLock>();
    return failure(last_error_text());
  }
  InstallLock lock(reinterpret_cast<std::intptr_t>(handle));
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(handle, &info)) return failure(last_error_text());
  if (!is_plain_file(info)) return failure("it is not a plain file");
  return std::optional<InstallLock>(std::move(lock));
}

std::optional<InstallLock> InstallLock::passed_on(const fs::path& install_folder) {
  const std::wstring variable = widen_utf8(kInstallLockVariable);
  std::vector<wchar_t> text(64);
  const DWORD length =
      GetEnvironmentVariableW(variable.c_str(), text.data(), static_cast<DWORD>(text.size()));
  SetEnvironmentVariableW(variable.c_str(), nullptr);
  if (length == 0 || length >= text.size()) return std::nullopt;
  HANDLE handle = handle_named(std::wstring(text.data(), length));
  if (handle == nullptr || !is_lock_file(handle, install_folder / kInstallLockName)) {
    return std::nullopt;
  }
  // Not passed on further, unless asked for.
  if (!SetHandleInformation(handle, HANDLE_FLAG_INHERIT, 0)) return std::nullopt;
  return InstallLock(reinterpret_cast<std::intptr_t>(handle));
}

void InstallLock::release() {
  if (handle_ == kNone) return;
  CloseHandle(reinterpret_cast<HANDLE>(std::exchange(handle_, kNone)));
}

}  // namespace launcher
