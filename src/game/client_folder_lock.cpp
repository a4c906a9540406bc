/*
 * Keeps work on one client folder apart through two byte locks in a single lock file. Both take
 * and settle_when_idle open the file and wait for the settle range first, then try the job range
 * without waiting. take runs the settle step, gives the settle range back and hands the descriptor
 * to a ClientFolderLock, which holds the job range until it is closed. settle_when_idle keeps
 * nothing: closing the descriptor on return ends both ranges.
 */
#include "game/client_folder_lock.hpp"

#include <utility>

#include "game/client_folder_lock_file.hpp"

namespace launcher {
namespace {

constexpr std::uint64_t kJobRange = 0;
constexpr std::uint64_t kSettleRange = 1;

Error lock_failure(const std::filesystem::path& client_folder, const std::error_code& error) {
  return fail("Failed to lock the client folder " + client_folder.string() + ": " +
              error.message());
}

// Closes the lock file on every way out unless released to a ClientFolderLock.
class OpenLockFile {
 public:
  explicit OpenLockFile(int descriptor) : descriptor_(descriptor) {}
  ~OpenLockFile() {
    if (descriptor_ >= 0) close_lock_file(descriptor_);
  }
  OpenLockFile(const OpenLockFile&) = delete;
  OpenLockFile& operator=(const OpenLockFile&) = delete;
  int get() const { return descriptor_; }
  // Leaves -1 behind, so the destructor closes nothing and the caller now owns the descriptor.
  int release() { return std::exchange(descriptor_, -1); }

 private:
  int descriptor_;
};

// The lock file, opened with the settle range held.
Result<int> open_settling(const std::filesystem::path& client_folder) {
  int descriptor = -1;
  if (auto error = open_lock_file(client_folder / kClientFolderLockName, descriptor)) {
    return lock_failure(client_folder, error);
  }
  OpenLockFile file(descriptor);
  std::error_code error;
  if (lock_file_byte(descriptor, kSettleRange, true, error) != LockOutcome::taken) {
    return lock_failure(client_folder, error);
  }
  return file.release();
}

// Tries the job range while the settle range is held. False when a job holds it.
Result<bool> try_job_range(const std::filesystem::path& client_folder, int descriptor) {
  std::error_code error;
  switch (lock_file_byte(descriptor, kJobRange, false, error)) {
    case LockOutcome::taken:
      return true;
    case LockOutcome::busy:
      return false;
    case LockOutcome::failed:
      break;
  }
  return lock_failure(client_folder, error);
}

}  // namespace

bool client_folder_job_running(const std::filesystem::path& client_folder) {
  bool held = false;
  const std::error_code error =
      lock_file_byte_held(client_folder / kClientFolderLockName, kJobRange, held);
  return held || error;
}

ClientFolderLock::~ClientFolderLock() {
  if (descriptor_ >= 0) close_lock_file(descriptor_);
}

ClientFolderLock::ClientFolderLock(ClientFolderLock&& other) noexcept
    : descriptor_(std::exchange(other.descriptor_, -1)) {}

ClientFolderLock& ClientFolderLock::operator=(ClientFolderLock&& other) noexcept {
  if (this != &other) {
    // The lock held so far ends before the other one is taken over. Without the self check, a lock
    // assigned to itself would be left with a closed descriptor.
    if (descriptor_ >= 0) close_lock_file(descriptor_);
    descriptor_ = std::exchange(other.descriptor_, -1);
  }
  return *this;
}

Result<ClientFolderLock> ClientFolderLock::take(const std::filesystem::path& client_folder,
                                                const Settle& settle) {
  auto opened = open_settling(client_folder);
  if (!opened) return std::move(opened).take_error();
  // Owns the descriptor from here on: each early return below closes it, which ends the settle
  // range and, if it was taken, the job range.
  OpenLockFile file(*opened);
  auto taken = try_job_range(client_folder, file.get());
  if (!taken) return std::move(taken).take_error();
  if (!*taken) {
    return fail("Another download, patch or repack is already running in the client folder " +
                client_folder.string() + ". Try again when it has finished.");
  }
  if (settle) LAUNCHER_TRY(settle(client_folder));
  // Let go only after settling. Whoever waited for this range gets on now and finds the job range
  // still held.
  if (auto error = unlock_file_byte(file.get(), kSettleRange)) {
    return lock_failure(client_folder, error);
  }
  return ClientFolderLock(file.release());
}

Result<ClientFolderLock> ClientFolderLock::acquire(const std::filesystem::path& client_folder) {
  return take(client_folder, nullptr);
}

Result<void> ClientFolderLock::settle_when_idle(const std::filesystem::path& client_folder,
                                                const Settle& settle) {
  auto opened = open_settling(client_folder);
  // A lock file that cannot be opened or locked counts as success, with `settle` not run.
  if (!opened) return {};
  const OpenLockFile file(*opened);
  auto idle = try_job_range(client_folder, file.get());
  // A failed try ends like a busy one, without settling. When the try succeeds, the job range
  // stays held through `settle`, which no job sees as busy, because a job waits for the settle
  // range first.
  if (!idle || !*idle) return {};
  return settle(client_folder);
}

}  // namespace launcher
