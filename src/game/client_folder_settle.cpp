#include "game/client_folder_settle.hpp"

#include "game/data_index.hpp"
#include "game/file_swap.hpp"
#include "game/local_patch_manifest.hpp"
#include "game/patch_undo.hpp"
#include "game/repack_journal.hpp"

namespace launcher {

Result<void> settle_client_folder(const std::filesystem::path& client_folder, FileOps& ops) {
  // An apply and a repack never overlap (one job per folder), so at most one of them is found.
  LAUNCHER_TRY(undo_interrupted_patch(client_folder, ops));
  LAUNCHER_TRY(settle_interrupted_repack(client_folder, ops));
  // Backups of a job that died before its record named them, or after it was retired.
  remove_backups_of(client_folder / kDataIndexFileName, ops);
  remove_backups_of(client_folder / kLocalPatchManifestFileName, ops);
  return {};
}

bool client_folder_needs_settling(const std::filesystem::path& client_folder) {
  return patch_left_behind(client_folder) || repack_left_behind(client_folder) ||
         newest_backup_of(client_folder / kDataIndexFileName) ||
         newest_backup_of(client_folder / kLocalPatchManifestFileName);
}

}  // namespace launcher
