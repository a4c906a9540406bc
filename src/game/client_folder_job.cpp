// The client folder's lock as the jobs and the patch check take it: a cut-short patch or repack
// is settled before anything reads the folder.
#include "game/client_folder_lock.hpp"
#include "game/client_folder_settle.hpp"

namespace launcher {
namespace {

Result<void> settle_with_real_files(const std::filesystem::path& client_folder) {
  return settle_client_folder(client_folder);
}

}  // namespace

Result<ClientFolderLock> begin_client_folder_job(const std::filesystem::path& client_folder) {
  return ClientFolderLock::take(client_folder, settle_with_real_files);
}

Result<void> settle_client_folder_when_idle(const std::filesystem::path& client_folder,
                                            const std::function<void()>& tidy_up) {
  return ClientFolderLock::settle_when_idle(
      client_folder, [&](const std::filesystem::path& folder) -> Result<void> {
        LAUNCHER_TRY(settle_with_real_files(folder));
        tidy_up();
        return {};
      });
}

}  // namespace launcher
