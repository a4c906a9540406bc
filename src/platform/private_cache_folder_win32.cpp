/*
 * Places the launcher's folders under the account's temporary folder; the creating call builds on
 * the path-only one, so both name the same place.
 */
#include <string>
#include <system_error>

#include "platform/private_cache_folder.hpp"

namespace launcher {

namespace fs = std::filesystem;

// The temporary folder of a Windows account is the account's own.
std::optional<fs::path> cache_folder_path(std::string_view app_folder, const fs::path& below) {
  std::error_code error;
  const fs::path temp = fs::temp_directory_path(error);
  if (error) return std::nullopt;
  return temp / std::string(app_folder) / below;
}

// The label goes unused, as no refusal here names a folder.
Result<fs::path> private_cache_folder(std::string_view, std::string_view app_folder,
                                      const fs::path& below) {
  auto folder = cache_folder_path(app_folder, below);
  if (!folder) return fail("no temporary folder for the user");
  std::error_code error;
  // Folders already there are no error, so repeated calls succeed.
  fs::create_directories(*folder, error);
  if (error) return fail(error.message());
  return *folder;
}

}  // namespace launcher
