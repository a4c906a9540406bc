// The operating system the launcher is built for, as the page expects it.
#pragma once

namespace launcher {

inline const char* launcher_platform_name() {
#ifdef _WIN32
  return "windows";
#else
  return "linux";
#endif
}

}  // namespace launcher
