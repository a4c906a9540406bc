#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <system_error>

#include "platform/xdg_dir_posix.hpp"
#include "updater/update_folder.hpp"

namespace launcher {
namespace {

namespace fs = std::filesystem;

std::string os_error_text() { return std::generic_category().message(errno); }

// Opens `folder` itself (never a link to it) and checks that it belongs to this user; with
// `private_mode`, also that nobody else can enter it, narrowing an own folder's mode to 0700.
Result<void> check_own_folder(const fs::path& folder, bool private_mode) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    struct stat link {};
    if (::lstat(folder.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
      return fail("Update folder " + folder.string() + " is a link");
    }
    return fail(os_error_text());
  }
  struct stat info {};
  Result<void> checked;
  if (::fstat(fd, &info) != 0) {
    checked = fail(os_error_text());
  } else if (info.st_uid != ::geteuid()) {
    checked = fail("Update folder " + folder.string() + " belongs to another user");
  } else if (private_mode && (info.st_mode & 077) != 0 && ::fchmod(fd, 0700) != 0) {
    checked = fail(os_error_text());
  } else if (!private_mode && (info.st_mode & 022) != 0) {
    checked = fail("Update folder " + folder.string() + " is writable by other users");
  }
  ::close(fd);
  return checked;
}

}  // namespace

Result<fs::path> private_update_folder(std::string_view identifier) {
  auto cache = xdg_dir("XDG_CACHE_HOME", ".cache");
  if (!cache) return fail("no cache folder for the user: neither XDG_CACHE_HOME nor HOME is set");
  const fs::path app_folder = *cache / identifier;
  std::error_code error;
  fs::create_directories(app_folder, error);
  if (error) return fail(error.message());
  LAUNCHER_TRY(check_own_folder(app_folder, false));
  const fs::path folder = app_folder / kUpdateFolderName;
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return fail(os_error_text());
  LAUNCHER_TRY(check_own_folder(folder, true));
  return folder;
}

std::FILE* create_package_file(const fs::path& file) {
  if (::unlink(file.c_str()) != 0 && errno != ENOENT) return nullptr;
  const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return nullptr;
  std::FILE* stream = ::fdopen(fd, "wb");
  if (stream == nullptr) {
    const int saved = errno;
    ::close(fd);
    errno = saved;
  }
  return stream;
}

}  // namespace launcher
