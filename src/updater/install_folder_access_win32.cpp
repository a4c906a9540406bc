#include <windows.h>

#include <string>
#include <system_error>

#include "platform/wide_text_win32.hpp"
#include "updater/install_folder_access.hpp"

namespace launcher {
namespace {

namespace fs = std::filesystem;

std::string system_text(DWORD code) {
  return std::error_code(static_cast<int>(code), std::system_category()).message();
}

// Access lists can grant and deny in ways no single query answers, so a file is made there:
// the system itself says whether this account may. It is gone again when its handle closes.
Result<void> probe_folder(const fs::path& folder) {
  const fs::path probe =
      folder / (L".launcher-write-check-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
                std::to_wstring(GetTickCount64()));
  HANDLE handle = CreateFileW(
      probe.c_str(), GENERIC_WRITE | DELETE, 0, nullptr, CREATE_NEW,
      FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return fail(system_text(GetLastError()));
  CloseHandle(handle);
  return {};
}

}  // namespace

Result<void> check_files_replaceable(const fs::path& folder, const std::vector<fs::path>& files) {
  LAUNCHER_TRY(probe_folder(folder));
  // A rename over a read-only file is refused whatever the access list allows.
  for (const fs::path& file : files) {
    const DWORD attributes = GetFileAttributesW(file.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
      const DWORD code = GetLastError();
      if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND) continue;
      return fail(system_text(code));
    }
    if ((attributes & FILE_ATTRIBUTE_READONLY) != 0) {
      return fail(narrow_to_utf8(file.native()) + " is read-only");
    }
  }
  return {};
}

}  // namespace launcher
