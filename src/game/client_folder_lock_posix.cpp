#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <utility>

#include "game/client_folder_lock.hpp"
#include "game/repack_journal.hpp"

namespace launcher {
namespace {

enum class LockOutcome { taken, busy, failed };

LockOutcome try_lock(const std::filesystem::path& client_folder, int& descriptor,
                     std::error_code& error) {
  const std::filesystem::path path = client_folder / kClientFolderLockName;
  descriptor = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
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

Result<ClientFolderLock> ClientFolderLock::acquire(const std::filesystem::path& client_folder) {
  int descriptor = -1;
  std::error_code error;
  switch (try_lock(client_folder, descriptor, error)) {
    case LockOutcome::taken:
      return ClientFolderLock(descriptor);
    case LockOutcome::busy:
      return fail("Another download, patch or repack is already running in the client folder " +
                  client_folder.string() + ". Try again when it has finished.");
    case LockOutcome::failed:
      break;
  }
  return fail("Failed to lock the client folder " + client_folder.string() + ": " +
              error.message());
}

Result<ClientFolderLock> begin_client_folder_job(const std::filesystem::path& client_folder) {
  auto lock = ClientFolderLock::acquire(client_folder);
  if (!lock) return lock;
  LAUNCHER_TRY(settle_interrupted_repack(client_folder));
  return lock;
}

Result<void> settle_client_folder_when_idle(const std::filesystem::path& client_folder) {
  const auto lock = ClientFolderLock::acquire(client_folder);
  if (!lock) return {};
  return settle_interrupted_repack(client_folder);
}

}  // namespace launcher
