// Keeps the jobs that change a client folder (patch download and apply, repack, game start)
// apart, in this process and across processes: an advisory lock on "launcher.lock" in the
// folder. A second job does not wait; it fails at once with a text naming the folder. Waiting
// would run it on the patch level it read before the first job moved the folder on, and the
// page would show a job that makes no progress for no reason it can tell the player.
//
// The lock file holds two one-byte ranges. The job range (byte 0) is held exclusively by a job
// for its whole run and only ever tried without waiting. The settle range (byte 1) is held
// exclusively, waiting for it, by whoever settles the folder or takes the job range: a job
// while it takes the job range and settles, a check while it looks for a job and settles. A
// check therefore never holds the job range while a job could want it, and makes no job fail;
// a job waits at most for one settle.
#pragma once

#include <filesystem>
#include <functional>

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

  // Takes the job range (see above) without settling; fails with the busy text when another
  // job holds it.
  static Result<ClientFolderLock> acquire(const std::filesystem::path& client_folder);

 private:
  friend Result<ClientFolderLock> begin_client_folder_job(const std::filesystem::path&);
  friend Result<void> settle_client_folder_when_idle(const std::filesystem::path&,
                                                     const std::function<void()>&);
  // The tests' way in: they hand settle_when_idle a settle that records its calls.
  friend struct ClientFolderLockTestAccess;
  using Settle = std::function<Result<void>(const std::filesystem::path& client_folder)>;
  // Takes the job range under the settle range, running `settle` (when given) in between.
  static Result<ClientFolderLock> take(const std::filesystem::path& client_folder,
                                       const Settle& settle);
  // Runs `settle` under the settle range when no job holds the job range.
  static Result<void> settle_when_idle(const std::filesystem::path& client_folder,
                                       const Settle& settle);

  explicit ClientFolderLock(int descriptor) : descriptor_(descriptor) {}
  int descriptor_ = -1;
};

// For a job: takes the lock and settles the folder (client_folder_settle.hpp), so the job reads
// the archive as one whole client.
Result<ClientFolderLock> begin_client_folder_job(const std::filesystem::path& client_folder);

// For a start that writes nothing: whether a job may hold the folder now, seen without making,
// writing or locking the lock file. A lock file that cannot be looked at counts as held, so the
// caller takes the lock and meets what is wrong with it there.
bool client_folder_job_running(const std::filesystem::path& client_folder);

// For a reader (the patch check): settles the folder when no job holds the lock, then runs
// `tidy_up` under the same lock, for what must not happen beside a job. When a job holds the
// lock, it has settled the folder itself, and neither runs; a folder that cannot hold the lock
// file (read only) cannot have been changed by a job either.
Result<void> settle_client_folder_when_idle(const std::filesystem::path& client_folder,
                                            const std::function<void()>& tidy_up);

}  // namespace launcher
