/*
 * Flushes the file system that holds the folder with a single syncfs call, so the list of files is
 * not used.
 */
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "updater/disk_flush.hpp"
#include "updater/system.hpp"

namespace updater {

launcher::Result<void> flush_to_disk(const std::vector<std::filesystem::path>&,
                                     const std::filesystem::path& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return errno_failure(errno);
  const bool flushed = ::syncfs(fd) == 0;
  // Saved before close, which may overwrite errno.
  const int cause = errno;
  ::close(fd);
  if (!flushed) return errno_failure(cause);
  return {};
}

}  // namespace updater
