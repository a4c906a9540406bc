/*
 * Implements the lock file with Linux open file description locks, set through fcntl.
 * set_byte_lock both locks and unlocks, as its lock type says, and lock_file_byte sorts its error
 * into the three outcomes. lock_file_byte_held opens a descriptor of its own and asks the kernel
 * about a lock without setting one.
 */
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "game/client_folder_lock_file.hpp"

namespace launcher {
namespace {

std::error_code last_error() { return {errno, std::generic_category()}; }

// Open-file-description locks: owned by the descriptor and released when it closes.
std::error_code set_byte_lock(int descriptor, std::uint64_t offset, short type, bool wait) {
  // The empty braces also zero l_pid, which the F_OFD commands require; they reject another value.
  struct flock lock {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  lock.l_start = static_cast<off_t>(offset);
  lock.l_len = 1;
  // A signal can cut the waiting form short with EINTR, and the same request is then made again.
  // Other errors, a busy byte among them, go to the caller.
  while (::fcntl(descriptor, wait ? F_OFD_SETLKW : F_OFD_SETLK, &lock) != 0) {
    if (errno != EINTR) return last_error();
  }
  return {};
}

}  // namespace

std::error_code open_lock_file(const std::filesystem::path& lock_file, int& descriptor) {
  descriptor = ::open(lock_file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  return descriptor < 0 ? last_error() : std::error_code{};
}

LockOutcome lock_file_byte(int descriptor, std::uint64_t offset, bool wait,
                           std::error_code& error) {
  error = set_byte_lock(descriptor, offset, F_WRLCK, wait);
  if (!error) return LockOutcome::taken;
  // fcntl may report another holder's lock as EAGAIN or as EACCES, so both mean busy.
  const bool busy =
      error == std::errc::resource_unavailable_try_again || error == std::errc::permission_denied;
  return busy ? LockOutcome::busy : LockOutcome::failed;
}

std::error_code unlock_file_byte(int descriptor, std::uint64_t offset) {
  return set_byte_lock(descriptor, offset, F_UNLCK, false);
}

std::error_code lock_file_byte_held(const std::filesystem::path& lock_file, std::uint64_t offset,
                                    bool& held) {
  held = false;
  // O_NONBLOCK keeps the open from hanging if the name belongs to a FIFO. With O_NOFOLLOW a
  // symbolic link gives an error, not an answer.
  const int descriptor = ::open(lock_file.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (descriptor < 0) return errno == ENOENT ? std::error_code{} : last_error();
  // A shared lock is what a reader would ask for: any job's exclusive lock stands in its way.
  struct flock lock {};
  lock.l_type = F_RDLCK;
  lock.l_whence = SEEK_SET;
  lock.l_start = static_cast<off_t>(offset);
  lock.l_len = 1;
  std::error_code error;
  if (::fcntl(descriptor, F_OFD_GETLK, &lock) != 0) {
    error = last_error();
  } else {
    // The kernel overwrites `lock` with a lock that stands in the way, or sets l_type to F_UNLCK
    // when there is none.
    held = lock.l_type != F_UNLCK;
  }
  ::close(descriptor);
  return error;
}

void close_lock_file(int descriptor) { ::close(descriptor); }

}  // namespace launcher
