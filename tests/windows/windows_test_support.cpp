#include "windows_test_support.hpp"

#include <stdexcept>

#include "platform/executable_path.hpp"
#include "platform/wide_text_win32.hpp"

namespace windows_testing {

namespace fs = std::filesystem;

std::string utf8(const fs::path& path) { return launcher::narrow_to_utf8(path.wstring()); }

fs::path utf8_path(const std::string& text) { return launcher::widen_utf8(text); }

fs::path helper_program(const std::string& name) {
  auto self = launcher::current_executable_path();
  if (!self) throw std::runtime_error(self.error());
  return self->parent_path() / name;
}

}  // namespace windows_testing
