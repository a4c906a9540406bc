#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <system_error>

#include "updater/install_lock.hpp"

namespace launcher {
namespace {

namespace fs = std::filesystem;

bool same_file(const struct stat& one, const struct stat& other) {
  return one.st_dev == other.st_dev && one.st_ino == other.st_ino;
}

// The descriptor a variable's text names, or -1.
int descriptor_named(const char* text) {
  if (text == nullptr) return -1;
  const std::string_view digits(text);
  int descriptor = -1;
  const auto [end, error] =
      std::from_chars(digits.data(), digits.data() + digits.size(), descriptor);
  if (error != std::errc() || end != digits.data() + digits.size() || descriptor < 0) return -1;
  return descriptor;
}

// Whether `descriptor` is open on the plain file that `lock_file` names (not through a link).
bool is_lock_file(int descriptor, const fs::path& lock_file) {
  struct stat passed {};
  if (::fstat(descriptor, &passed) != 0 || !S_ISREG(passed.st_mode)) return false;
  const int named = ::open(lock_file.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (named < 0) return false;
  struct stat found {};
  const bool same = ::fstat(named, &found) == 0 && same_file(passed, found);
  ::close(named);
  return same;
}

}  // namespace

Result<std::optional<InstallLock>> InstallLock::take(const fs::path& install_folder) {
  const fs::path file = install_folder / kInstallLockName;
  const auto failure = [&](const std::string& cause) {
    return fail("Failed to lock " + file.string() + " for the launcher update: " + cause);
  };
  // Read access is enough for the lock, so a lock file that another account of a shared install
  // made serves this one too. Non-blocking: a pipe at the name never holds the open up.
  const int descriptor =
      ::open(file.c_str(), O_RDONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644);
  if (descriptor < 0) {
    if (errno == ELOOP) return failure("it is not a plain file");
    return failure(std::generic_category().message(errno));
  }
  InstallLock lock(descriptor);
  struct stat info {};
  if (::fstat(descriptor, &info) != 0) return failure(std::generic_category().message(errno));
  if (!S_ISREG(info.st_mode)) return failure("it is not a plain file");
  while (::flock(descriptor, LOCK_EX | LOCK_NB) != 0) {
    if (errno == EWOULDBLOCK) return std::optional<InstallLock>();
    if (errno != EINTR) return failure(std::generic_category().message(errno));
  }
  return std::optional<InstallLock>(std::move(lock));
}

std::optional<InstallLock> InstallLock::passed_on(const fs::path& install_folder) {
  const std::string variable(kInstallLockVariable);
  const int descriptor = descriptor_named(std::getenv(variable.c_str()));
  ::unsetenv(variable.c_str());
  if (descriptor < 0 || !is_lock_file(descriptor, install_folder / kInstallLockName)) {
    return std::nullopt;
  }
  // Granted at once when this descriptor already holds the lock; refused when another one does.
  if (::flock(descriptor, LOCK_EX | LOCK_NB) != 0) return std::nullopt;
  // Not passed on further, unless asked for.
  if (::fcntl(descriptor, F_SETFD, FD_CLOEXEC) != 0) return std::nullopt;
  return InstallLock(descriptor);
}

void InstallLock::release() {
  if (handle_ == kNone) return;
  ::close(static_cast<int>(std::exchange(handle_, kNone)));
}

}  // namespace launcher
