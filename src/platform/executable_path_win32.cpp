#include <windows.h>

#include <system_error>
#include <vector>

#include "platform/executable_path.hpp"

namespace launcher {

Result<std::filesystem::path> current_executable_path() {
  // The path can exceed MAX_PATH; grow the buffer until it fits.
  std::vector<wchar_t> buffer(MAX_PATH);
  for (;;) {
    DWORD length = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (length == 0) {
      return fail(
          std::error_code(static_cast<int>(GetLastError()), std::system_category()).message());
    }
    if (length < buffer.size()) return std::filesystem::path(std::wstring(buffer.data(), length));
    buffer.resize(buffer.size() * 2);
  }
}

}  // namespace launcher
