#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <system_error>

#include "platform/private_cache_folder.hpp"
#include "platform/xdg_dir_posix.hpp"

namespace launcher {
namespace {

namespace fs = std::filesystem;

std::string os_error_text() { return std::generic_category().message(errno); }

// Opens `folder` itself (never a link to it) and checks that it belongs to this user; with
// `private_mode`, also that nobody else can enter it, narrowing an own folder's mode to 0700.
Result<void> check_own_folder(std::string_view label, const fs::path& folder, bool private_mode) {
  const std::string named = std::string(label) + " " + folder.string();
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    struct stat link {};
    if (::lstat(folder.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
      return fail(named + " is a link");
    }
    return fail(os_error_text());
  }
  struct stat info {};
  Result<void> checked;
  if (::fstat(fd, &info) != 0) {
    checked = fail(os_error_text());
  } else if (info.st_uid != ::geteuid()) {
    checked = fail(named + " belongs to another user");
  } else if (private_mode && (info.st_mode & 077) != 0 && ::fchmod(fd, 0700) != 0) {
    checked = fail(os_error_text());
  } else if (!private_mode && (info.st_mode & 022) != 0) {
    checked = fail(named + " is writable by other users");
  }
  ::close(fd);
  return checked;
}

// Refuses a folder in which other users may rename entries: one that they can write to, unless
// the sticky bit keeps each of them to their own entries (as on /tmp).
Result<void> check_not_open_to_others(std::string_view label, const fs::path& folder) {
  struct stat info {};
  if (::stat(folder.c_str(), &info) != 0) return fail(os_error_text());
  if ((info.st_mode & 022) != 0 && (info.st_mode & S_ISVTX) == 0) {
    return fail(std::string(label) + " " + folder.string() + " is writable by other users");
  }
  return {};
}

// Every folder from the root down to the cache folder, both as its path is written and with its
// links resolved: in any of them another user could put a folder of theirs in the path.
Result<void> check_folders_down_to(std::string_view label, const fs::path& cache) {
  std::error_code error;
  const fs::path resolved = fs::canonical(cache, error);
  if (error) return fail(error.message());
  for (const fs::path& path : {cache, resolved}) {
    fs::path folder;
    for (const fs::path& part : path) {
      folder /= part;
      LAUNCHER_TRY(check_not_open_to_others(label, folder));
    }
  }
  return {};
}

// Makes `folder` 0700 whatever the umask, as the XDG rules ask; one already there is fine.
Result<void> make_folder(const fs::path& folder) {
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return fail(os_error_text());
  return {};
}

// Makes each missing folder of `path`; existing ones, up to the root, are only looked at.
Result<void> make_missing_folders(const fs::path& path) {
  fs::path folder;
  for (const fs::path& part : path) {
    folder /= part;
    struct stat info {};
    if (::stat(folder.c_str(), &info) == 0) continue;
    LAUNCHER_TRY(make_folder(folder));
  }
  return {};
}

std::optional<fs::path> cache_home() { return xdg_dir("XDG_CACHE_HOME", ".cache"); }

}  // namespace

std::optional<fs::path> cache_folder_path(std::string_view app_folder, const fs::path& below) {
  auto cache = cache_home();
  if (!cache) return std::nullopt;
  return *cache / app_folder / below;
}

Result<fs::path> private_cache_folder(std::string_view label, std::string_view app_folder,
                                      const fs::path& below) {
  auto cache = cache_home();
  if (!cache) return fail("no cache folder for the user: neither XDG_CACHE_HOME nor HOME is set");
  LAUNCHER_TRY(make_missing_folders(*cache));
  LAUNCHER_TRY(check_folders_down_to(label, *cache));
  fs::path folder = *cache / app_folder;
  LAUNCHER_TRY(make_folder(folder));
  LAUNCHER_TRY(check_own_folder(label, folder, false));
  // Each step is checked before the next is made in it: below an own folder that others
  // cannot write to, nobody else can have put anything.
  for (const fs::path& part : below) {
    folder /= part;
    LAUNCHER_TRY(make_folder(folder));
    LAUNCHER_TRY(check_own_folder(label, folder, true));
  }
  return folder;
}

}  // namespace launcher
