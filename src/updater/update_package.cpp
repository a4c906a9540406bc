#include "updater/update_package.hpp"

#include <algorithm>
#include <chrono>
#include <system_error>

#include "lib/unicode_trim.hpp"
#include "platform/executable_path.hpp"
#include "updater/semver.hpp"
#include "updater/update_folder.hpp"

namespace launcher {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kPackageSuffix = "-portable-update.zip";

// "{version}-{seconds}-portable-update.zip", as temp_update_path names a package of any version.
bool is_package_name(std::string_view name) {
  if (!name.ends_with(kPackageSuffix)) return false;
  name.remove_suffix(kPackageSuffix.size());
  const std::size_t dash = name.rfind('-');
  if (dash == std::string_view::npos || dash + 1 == name.size()) return false;
  const std::string_view seconds = name.substr(dash + 1);
  if (!std::all_of(seconds.begin(), seconds.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return false;
  }
  return parse_semantic_version(name.substr(0, dash)).ok();
}

}  // namespace

Result<fs::path> temp_update_path(std::string_view version, std::string_view identifier) {
  auto folder = private_update_folder(identifier);
  LAUNCHER_TRY(folder);
  const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
  if (since_epoch.count() < 0) return fail("system clock reads before 1970-01-01 00:00:00 UTC");
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(since_epoch).count();
  return *folder /
         (std::string(version) + "-" + std::to_string(seconds) + std::string(kPackageSuffix));
}

void remove_earlier_packages(const fs::path& package) {
  std::error_code error;
  for (fs::directory_iterator item(package.parent_path(), error), end; !error && item != end;
       item.increment(error)) {
    if (item->path() == package || !is_package_name(item->path().filename().string())) continue;
    std::error_code ignored;
    // Never through a link: only the package files themselves go.
    if (item->symlink_status(ignored).type() == fs::file_type::regular) {
      fs::remove(item->path(), ignored);
    }
  }
}

fs::path updater_binary_path(const fs::path& executable) {
  return executable.parent_path() / kUpdaterExecutableName;
}

std::string cache_busted_update_url(std::string_view url, std::string_view sha256) {
  const char* separator = url.find('?') == std::string_view::npos ? "?" : "&";
  return std::string(url) + separator + "ver=" + std::string(trim_unicode_whitespace(sha256));
}

}  // namespace launcher
