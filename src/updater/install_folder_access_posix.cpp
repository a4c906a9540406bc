#include <fcntl.h>
#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <system_error>

#include "updater/install_folder_access.hpp"

namespace launcher {
namespace {

namespace fs = std::filesystem;

std::string os_error_text() { return std::generic_category().message(errno); }

// Whether this process may rename over the entries of others in a sticky folder, as root with
// its usual rights may.
bool passes_over_sticky_folders() {
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct data[2]{};
  if (::syscall(SYS_capget, &header, data) != 0) return false;
  return (data[CAP_FOWNER / 32].effective & (1U << (CAP_FOWNER % 32))) != 0;
}

}  // namespace

Result<void> check_files_replaceable(const fs::path& folder, const std::vector<fs::path>& files) {
  // With the effective ids and rights, as the updater will have them; a read-only file system
  // answers EROFS here as well.
  if (::faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) != 0) {
    return fail(os_error_text());
  }
  struct stat info {};
  if (::stat(folder.c_str(), &info) != 0) return fail(os_error_text());
  // In a sticky folder only the owner of an entry, or of the folder, may rename over it.
  if ((info.st_mode & S_ISVTX) == 0 || info.st_uid == ::geteuid() || passes_over_sticky_folders()) {
    return {};
  }
  for (const fs::path& file : files) {
    struct stat entry {};
    if (::lstat(file.c_str(), &entry) != 0) {
      if (errno == ENOENT) continue;
      return fail(os_error_text());
    }
    if (entry.st_uid != ::geteuid()) {
      return fail(file.string() +
                  " belongs to another user, and the folder's sticky bit lets only its owner "
                  "replace it");
    }
  }
  return {};
}

}  // namespace launcher
