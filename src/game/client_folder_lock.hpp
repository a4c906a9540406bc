// Keeps the jobs that change a client folder (patch download and apply, repack, game start)
// apart, in this process and across processes: an advisory lock on "launcher.lock" in the
// folder. A second job does not wait; it fails at once with a text naming the folder. Waiting
// would run it on the patch level it read before the first job moved the folder on, and the
// page would show a job that makes no progress for no reason it can tell the player.
#pragma once

#include <filesystem>

#include "lib/result.hpp"

namespace launcher {

inline constexpr std::string_view kClientFolderLockName = "launcher.lock";

// Holds the lock until destroyed. The descriptor is not inherited by started processes.
class ClientFolderLock {
 public:
  ClientFolderLock() = default;
  ~ClientFolderLock();
  ClientFolderLock(ClientFolderLock&& other) noexcept;
  ClientFolderLock& operator=(ClientFolderLock&& other) noexcept;
  ClientFolderLock(const ClientFolderLock&) = delete;
  ClientFolderLock& operator=(const ClientFolderLock&) = delete;

  // Takes the lock without waiting; fails with the busy text when another job holds it.
  static Result<ClientFolderLock> acquire(const std::filesystem::path& client_folder);

 private:
  explicit ClientFolderLock(int descriptor) : descriptor_(descriptor) {}
  int descriptor_ = -1;
};

// For a job: takes the lock, then finishes or undoes a repack that was cut short, so the job
// reads the archive as one whole client.
Result<ClientFolderLock> begin_client_folder_job(const std::filesystem::path& client_folder);

// For a reader (the patch check): settles a cut-short repack when no job holds the lock. When
// one does, it has settled the folder itself; a folder that cannot hold the lock file (read
// only) cannot have been changed by a job either.
Result<void> settle_client_folder_when_idle(const std::filesystem::path& client_folder);

}  // namespace launcher
