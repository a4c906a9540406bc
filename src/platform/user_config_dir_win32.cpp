/*
 * Asks the shell for the roaming application data folder and returns it as a path, or nothing when
 * the call fails.
 */
#ifdef _WIN32

#include <windows.h>
// The shell's headers need windows.h first.
#include <knownfolders.h>
#include <shlobj.h>

#include "platform/user_config_dir.hpp"

namespace launcher {

std::optional<std::filesystem::path> user_config_dir() {
  PWSTR folder = nullptr;
  HRESULT result = SHGetKnownFolderPath(FOLDERID_RoamingAppData, 0, nullptr, &folder);
  std::optional<std::filesystem::path> path;
  if (SUCCEEDED(result) && folder) path = std::filesystem::path(folder);
  // The path holds its own copy by now, and freeing a null pointer does nothing.
  CoTaskMemFree(folder);
  return path;
}

}  // namespace launcher

#endif  // _WIN32
