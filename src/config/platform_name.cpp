/*
 * Picks the name at compile time; building for any other system stops with an error.
 */
#include "config/platform_name.hpp"

namespace launcher {

std::string_view launcher_platform_name() {
#if defined(_WIN32)
  return "windows";
#elif defined(__linux__)
  return "linux";
#else
#error "launcher_platform_name: unsupported operating system"
#endif
}

}  // namespace launcher
