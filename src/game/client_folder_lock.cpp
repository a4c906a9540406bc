#include "game/client_folder_lock.hpp"

#include <utility>

#include "game/client_folder_lock_file.hpp"

namespace launcher {

ClientFolderLock::~ClientFolderLock() {
  if (descriptor_ >= 0) release_lock_file(descriptor_);
}

ClientFolderLock::ClientFolderLock(ClientFolderLock&& other) noexcept
    : descriptor_(std::exchange(other.descriptor_, -1)) {}

ClientFolderLock& ClientFolderLock::operator=(ClientFolderLock&& other) noexcept {
  if (this != &other) {
    if (descriptor_ >= 0) release_lock_file(descriptor_);
    descriptor_ = std::exchange(other.descriptor_, -1);
  }
  return *this;
}

Result<ClientFolderLock> ClientFolderLock::acquire(const std::filesystem::path& client_folder) {
  int descriptor = -1;
  std::error_code error;
  switch (try_lock_file(client_folder / kClientFolderLockName, descriptor, error)) {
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

}  // namespace launcher
