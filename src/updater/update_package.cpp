/*
 * Builds the file name of a self-update package and later reads such names back, so that leftovers
 * can be told from packages still in use. The name carries the process id of the launcher that
 * downloads; the clean-up takes the id out of each name in the folder and asks whether that
 * process still runs. Both directions share one suffix and one order of parts: a change to one
 * without the other would leave old packages unrecognised.
 */
#include "updater/update_package.hpp"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdint>
#include <optional>
#include <system_error>

#include "lib/unicode_trim.hpp"
#include "platform/executable_path.hpp"
#include "platform/process_ids.hpp"
#include "updater/semver.hpp"
#include "updater/update_folder.hpp"

namespace launcher {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kPackageSuffix = "-portable-update.zip";

bool is_decimal(std::string_view digits) {
  return !digits.empty() &&
         std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The process id in a package's name "{version}-{seconds}-{process id}-portable-update.zip", as
// temp_update_path names a package of any version; nothing for any other name.
std::optional<std::int64_t> package_writer(std::string_view name) {
  if (!name.ends_with(kPackageSuffix)) return std::nullopt;
  name.remove_suffix(kPackageSuffix.size());
  // Split from the right, because a version may hold dashes itself: "1.2.0-rc-1-1700000000-42"
  // gives the id 42, the seconds 1700000000 and the version "1.2.0-rc-1".
  const std::size_t pid_dash = name.rfind('-');
  if (pid_dash == std::string_view::npos) return std::nullopt;
  const std::string_view pid = name.substr(pid_dash + 1);
  name = name.substr(0, pid_dash);
  const std::size_t dash = name.rfind('-');
  // The decimal check of pid also rules out an empty one, so it has to come before front().
  if (dash == std::string_view::npos || !is_decimal(name.substr(dash + 1)) || !is_decimal(pid) ||
      pid.front() == '0' || pid.size() > kMaxProcessIdDigits ||
      !parse_semantic_version(name.substr(0, dash)).ok()) {
    return std::nullopt;
  }
  std::int64_t id = 0;
  std::from_chars(pid.data(), pid.data() + pid.size(), id);
  return id;
}

}  // namespace

Result<fs::path> temp_update_path(std::string_view version, std::string_view identifier) {
  auto folder = private_update_folder(identifier);
  LAUNCHER_TRY(folder);
  const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
  // A negative count would put a minus sign into the name, where package_writer takes a dash as
  // separator.
  if (since_epoch.count() < 0) return fail("system clock reads before 1970-01-01 00:00:00 UTC");
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(since_epoch).count();
  return *folder / (std::string(version) + "-" + std::to_string(seconds) + "-" +
                    std::to_string(current_process_id()) + std::string(kPackageSuffix));
}

void remove_packages_of_ended_launchers(const fs::path& package) {
  std::error_code error;
  // An error while listing ends the loop without an exception; the remaining leftovers stay.
  for (fs::directory_iterator item(package.parent_path(), error), end; !error && item != end;
       item.increment(error)) {
    if (item->path() == package) continue;
    const auto writer = package_writer(item->path().filename().string());
    if (!writer || process_is_running(*writer)) continue;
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
  // For example "u.zip?x=1" with digest "ab" becomes "u.zip?x=1&ver=ab".
  const char* separator = url.find('?') == std::string_view::npos ? "?" : "&";
  return std::string(url) + separator + "ver=" + std::string(trim_unicode_whitespace(sha256));
}

}  // namespace launcher
