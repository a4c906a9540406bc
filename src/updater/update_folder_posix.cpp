/*
 * Keeps update packages in the user's cache folder, leaving the folder checks to the shared cache
 * helpers, and creates or removes single files by name without following links.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/private_cache_folder.hpp"
#include "updater/update_folder.hpp"

namespace launcher {

namespace fs = std::filesystem;

std::optional<fs::path> update_folder_path(std::string_view identifier) {
  return cache_folder_path(identifier, fs::path(kUpdateFolderName));
}

Result<fs::path> private_update_folder(std::string_view identifier) {
  return private_cache_folder("Update folder", identifier, fs::path(kUpdateFolderName));
}

void remove_own_file_or_link(const fs::path& name) {
  struct stat info {};
  if (::lstat(name.c_str(), &info) != 0 || info.st_uid != ::geteuid()) return;
  if (S_ISREG(info.st_mode) || S_ISLNK(info.st_mode)) (void)::unlink(name.c_str());
}

std::FILE* create_package_file(const fs::path& file) {
  // Nothing there is the normal case; any other failure would leave a name that O_EXCL refuses
  // below.
  if (::unlink(file.c_str()) != 0 && errno != ENOENT) return nullptr;
  const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return nullptr;
  std::FILE* stream = ::fdopen(fd, "wb");
  if (stream == nullptr) {
    // close may overwrite errno, which the caller reads for the reason.
    const int saved = errno;
    ::close(fd);
    errno = saved;
  }
  return stream;
}

}  // namespace launcher
