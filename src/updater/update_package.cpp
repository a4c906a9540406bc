#include "updater/update_package.hpp"

#include <chrono>
#include <system_error>

#include "lib/unicode_trim.hpp"
#include "platform/executable_path.hpp"
#include "updater/update_folder.hpp"

namespace launcher {

namespace fs = std::filesystem;

Result<fs::path> temp_update_path(std::string_view version, std::string_view identifier) {
  auto folder = private_update_folder(identifier);
  LAUNCHER_TRY(folder);
  const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
  if (since_epoch.count() < 0) return fail("system clock reads before 1970-01-01 00:00:00 UTC");
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(since_epoch).count();
  return *folder / (std::string(version) + "-" + std::to_string(seconds) + "-portable-update.zip");
}

fs::path updater_binary_path(const fs::path& executable) {
  return executable.parent_path() / kUpdaterExecutableName;
}

std::string cache_busted_update_url(std::string_view url, std::string_view sha256) {
  const char* separator = url.find('?') == std::string_view::npos ? "?" : "&";
  return std::string(url) + separator + "ver=" + std::string(trim_unicode_whitespace(sha256));
}

}  // namespace launcher
