/*
 * Resolves the /proc/self/exe link, which Linux keeps pointing at the running program's file; a
 * failed read becomes the error.
 */
#include <system_error>

#include "platform/executable_path.hpp"

namespace launcher {

Result<std::filesystem::path> current_executable_path() {
  std::error_code error;
  std::filesystem::path path = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return fail(error.message());
  return path;
}

}  // namespace launcher
