#include "game/game_patch_commands.hpp"

#include "game/client_folder_lock.hpp"
#include "game/client_folder_settle.hpp"
#include "game/client_identification.hpp"
#include "game/patch_apply.hpp"
#include "game/patch_download.hpp"
#include "game/patch_list.hpp"
#include "game/patch_stage.hpp"
#include "game/repack.hpp"

namespace launcher {

namespace {

// A patch killed after its level was recorded, before its staged files went, left them: they
// are never read again. Only with the folder's lock held: a job of another launcher empties the
// same staging folder and then makes its own level's in it, which would fail were the folder
// removed in between. What cannot be removed now goes with the next command that holds the lock.
void remove_reached_staging(const std::filesystem::path& client_folder,
                            const std::string& client_key) {
  auto record = read_local_patch_manifest(client_folder, client_key);
  if (record) (void)remove_reached_stage_dirs(client_folder, record->patch_version);
}

// The local record, then the patch list from its level; `lock` goes with them.
Result<ClientPatchState> read_patch_state(const LauncherState& state,
                                          const std::filesystem::path& client_folder,
                                          LauncherClientVersion version, ClientFolderLock lock) {
  auto record = read_local_patch_manifest(client_folder, version.key);
  if (!record) return std::move(record).take_error();
  auto patch_list = fetch_launcher_patch_list(state, version.slug, record->patch_version);
  if (!patch_list) return std::move(patch_list).take_error();
  return ClientPatchState{client_folder, std::move(version), std::move(*record),
                          std::move(*patch_list), std::move(lock)};
}

Result<ClientPatchState> read_as_job(const LauncherState& state,
                                     const std::filesystem::path& client_folder,
                                     LauncherClientVersion version) {
  auto lock = begin_client_folder_job(client_folder);
  if (!lock) return std::move(lock).take_error();
  remove_reached_staging(client_folder, version.key);
  return read_patch_state(state, client_folder, std::move(version), std::move(*lock));
}

// Without the lock only while nothing needs writing. What was read without it decides no write:
// once a patch is due, the record is read again under the lock (another job may have moved the
// level meanwhile), and the list too when the level moved.
Result<ClientPatchState> read_for_start(const LauncherState& state,
                                        const std::filesystem::path& client_folder,
                                        LauncherClientVersion version) {
  // A job between its apply and its repack leaves nothing to settle yet holds the folder.
  if (client_folder_needs_settling(client_folder) || client_folder_job_running(client_folder)) {
    return read_as_job(state, client_folder, std::move(version));
  }
  auto found = read_patch_state(state, client_folder, std::move(version), {});
  if (!found || found->patch_list.files.empty()) return found;
  auto lock = begin_client_folder_job(client_folder);
  if (!lock) return std::move(lock).take_error();
  auto record = read_local_patch_manifest(client_folder, found->version.key);
  if (!record) return std::move(record).take_error();
  if (record->patch_version != found->record.patch_version) {
    return read_patch_state(state, client_folder, std::move(found->version), std::move(*lock));
  }
  found->record = std::move(*record);
  found->lock = std::move(*lock);
  return found;
}

}  // namespace

Result<ClientPatchState> inspect_client_patches(const LauncherState& state,
                                                const std::filesystem::path& client_folder,
                                                const std::string& version_key, FolderUse use) {
  auto version = resolve_client_version(state, client_folder, version_key);
  if (!version) return std::move(version).take_error();
  switch (use) {
    case FolderUse::check:
      LAUNCHER_TRY(settle_client_folder_when_idle(
          client_folder, [&] { remove_reached_staging(client_folder, version->key); }));
      return read_patch_state(state, client_folder, std::move(*version), {});
    case FolderUse::job:
      return read_as_job(state, client_folder, std::move(*version));
    case FolderUse::start:
      break;
  }
  return read_for_start(state, client_folder, std::move(*version));
}

GamePatchStatus game_patch_status(const ClientPatchState& found) {
  return GamePatchStatus{found.version.key,
                         found.version.label,
                         found.record.patch_version,
                         found.patch_list.target_version,
                         found.patch_list.files.size(),
                         !found.patch_list.files.empty()};
}

namespace {

// The prelude, then the check's steps up to the patch list.
Result<ClientPatchState> inspect_page_choice(const LauncherState& state,
                                             const std::string& client_folder,
                                             const std::string& client_version_key, FolderUse use) {
  auto choice = resolve_client_folder(client_folder, client_version_key);
  if (!choice) return std::move(choice).take_error();
  return inspect_client_patches(state, choice->folder, choice->version_key, use);
}

}  // namespace

Result<GamePatchStatus> check_game_patches(const LauncherState& state,
                                           const std::string& client_folder,
                                           const std::string& client_version_key) {
  auto found = inspect_page_choice(state, client_folder, client_version_key, FolderUse::check);
  if (!found) return std::move(found).take_error();
  return game_patch_status(*found);
}

Result<GamePatchStatus> download_game_patches(AppHandle* app, const LauncherState& state,
                                              const std::string& client_folder,
                                              const std::string& client_version_key) {
  auto found = inspect_page_choice(state, client_folder, client_version_key, FolderUse::job);
  if (!found) return std::move(found).take_error();
  if (!found->patch_list.files.empty()) {
    LAUNCHER_TRY(download_and_apply_pending_patch_files(state, app, found->folder, found->version,
                                                        found->record, found->patch_list));
  }
  return game_patch_status(*found);
}

Result<void> download_and_apply_pending_patch_files(const LauncherState& state, AppHandle* app,
                                                    const std::filesystem::path& client_folder,
                                                    const LauncherClientVersion& version,
                                                    const LocalPatchManifest& record,
                                                    const LauncherPatchList& patch_list) {
  LAUNCHER_TRY(download_patch_files_from_list(state, client_folder, patch_list.files,
                                              patch_list.target_version, app));
  LAUNCHER_TRY(apply_patch_files_from_list(client_folder, version.key, record,
                                           patch_list.target_version, patch_list.files, app));
  auto repacked = repack_client_data_files(app, client_folder);
  if (!repacked) return std::move(repacked).take_error();
  return {};
}

}  // namespace launcher
