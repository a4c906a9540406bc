#include <windows.h>

#include <system_error>
#include <vector>

#include "platform/executable_path.hpp"
#include "platform/module_path_win32.hpp"

namespace launcher {

Result<std::filesystem::path> module_file_path(HMODULE module) {
  // The path can exceed MAX_PATH; grow the buffer until it fits. A path that fills the buffer
  // exactly has been cut short: the call needs room for the terminating null as well.
  std::vector<wchar_t> buffer(MAX_PATH);
  for (;;) {
    DWORD length = GetModuleFileNameW(module, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (length == 0) {
      return fail(
          std::error_code(static_cast<int>(GetLastError()), std::system_category()).message());
    }
    if (length < buffer.size()) return std::filesystem::path(std::wstring(buffer.data(), length));
    buffer.resize(buffer.size() * 2);
  }
}

Result<std::filesystem::path> current_executable_path() { return module_file_path(nullptr); }

}  // namespace launcher
