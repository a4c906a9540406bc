#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <utility>

#include "game/client_folder_lock.hpp"
#include "game/client_folder_settle.hpp"

namespace launcher {
namespace {

// Open-file-description locks: owned by the descriptor, so two threads of one process keep
// apart as two processes do, and released when the descriptor closes.
constexpr off_t kJobRange = 0;
constexpr off_t kSettleRange = 1;

std::error_code last_error() { return {errno, std::generic_category()}; }

std::error_code lock_range(int descriptor, off_t range, short type, bool wait) {
  struct flock lock {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  lock.l_start = range;
  lock.l_len = 1;
  while (::fcntl(descriptor, wait ? F_OFD_SETLKW : F_OFD_SETLK, &lock) != 0) {
    if (errno != EINTR) return last_error();
  }
  return {};
}

bool busy(const std::error_code& error) {
  return error == std::errc::resource_unavailable_try_again ||
         error == std::errc::permission_denied;
}

Error lock_failure(const std::filesystem::path& client_folder, const std::error_code& error) {
  return fail("Failed to lock the client folder " + client_folder.string() + ": " +
              error.message());
}

// The lock file, opened with the settle range held.
Result<int> open_settling(const std::filesystem::path& client_folder) {
  const std::filesystem::path path = client_folder / kClientFolderLockName;
  const int descriptor = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (descriptor < 0) return lock_failure(client_folder, last_error());
  if (auto error = lock_range(descriptor, kSettleRange, F_WRLCK, true)) {
    ::close(descriptor);
    return lock_failure(client_folder, error);
  }
  return descriptor;
}

// Tries the job range while the settle range is held. False when a job holds it.
Result<bool> try_job_range(const std::filesystem::path& client_folder, int descriptor) {
  const std::error_code error = lock_range(descriptor, kJobRange, F_WRLCK, false);
  if (!error) return true;
  if (busy(error)) return false;
  return lock_failure(client_folder, error);
}

}  // namespace

ClientFolderLock::~ClientFolderLock() {
  if (descriptor_ >= 0) ::close(descriptor_);
}

ClientFolderLock::ClientFolderLock(ClientFolderLock&& other) noexcept
    : descriptor_(std::exchange(other.descriptor_, -1)) {}

ClientFolderLock& ClientFolderLock::operator=(ClientFolderLock&& other) noexcept {
  if (this != &other) {
    if (descriptor_ >= 0) ::close(descriptor_);
    descriptor_ = std::exchange(other.descriptor_, -1);
  }
  return *this;
}

Result<ClientFolderLock> ClientFolderLock::take(const std::filesystem::path& client_folder,
                                                bool settle) {
  auto descriptor = open_settling(client_folder);
  if (!descriptor) return std::move(descriptor).take_error();
  ClientFolderLock lock(*descriptor);
  auto taken = try_job_range(client_folder, *descriptor);
  if (!taken) return std::move(taken).take_error();
  if (!*taken) {
    return fail("Another download, patch or repack is already running in the client folder " +
                client_folder.string() + ". Try again when it has finished.");
  }
  if (settle) LAUNCHER_TRY(settle_client_folder(client_folder));
  if (auto error = lock_range(*descriptor, kSettleRange, F_UNLCK, false)) {
    return lock_failure(client_folder, error);
  }
  return lock;
}

Result<ClientFolderLock> ClientFolderLock::acquire(const std::filesystem::path& client_folder) {
  return take(client_folder, false);
}

Result<ClientFolderLock> begin_client_folder_job(const std::filesystem::path& client_folder) {
  return ClientFolderLock::take(client_folder, true);
}

Result<void> settle_client_folder_when_idle(const std::filesystem::path& client_folder) {
  auto descriptor = open_settling(client_folder);
  if (!descriptor) return {};
  struct Closer {
    int descriptor;
    ~Closer() { ::close(descriptor); }
  } const held{*descriptor};
  auto idle = try_job_range(client_folder, held.descriptor);
  if (!idle || !*idle) return {};
  return settle_client_folder(client_folder);
}

}  // namespace launcher
