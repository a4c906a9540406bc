#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "game/client_folder_lock_file.hpp"

namespace launcher {

LockOutcome try_lock_file(const std::filesystem::path& lock_file, int& descriptor,
                          std::error_code& error) {
  descriptor = ::open(lock_file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (descriptor < 0) {
    error = {errno, std::generic_category()};
    return LockOutcome::failed;
  }
  while (::flock(descriptor, LOCK_EX | LOCK_NB) != 0) {
    if (errno == EINTR) continue;
    error = {errno, std::generic_category()};
    ::close(std::exchange(descriptor, -1));
    return error == std::errc::resource_unavailable_try_again ? LockOutcome::busy
                                                              : LockOutcome::failed;
  }
  return LockOutcome::taken;
}

void release_lock_file(int descriptor) { ::close(descriptor); }

}  // namespace launcher
