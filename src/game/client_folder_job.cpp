// The client folder's lock as the jobs and the patch check take it: a cut-short repack is
// settled before anything reads the folder.
#include "game/client_folder_lock.hpp"
#include "game/repack_journal.hpp"

namespace launcher {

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
