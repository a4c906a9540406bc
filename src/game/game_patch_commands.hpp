// The page commands `check_game_patches` and `download_game_patches`, and the patch sequence
// that `download_game_patches` and the game start share.
//
// Each runs as one task on a runtime worker with blocking network and file work and only reads
// the shared state. A command that may change the client folder holds its lock throughout
// (client_folder_lock.hpp); a second one on the same folder fails at once.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "game/client_folder.hpp"
#include "game/client_folder_lock.hpp"
#include "game/game_patch_status.hpp"
#include "game/launcher_client_manifest.hpp"
#include "game/launcher_patch_list.hpp"
#include "game/local_patch_manifest.hpp"
#include "lib/app_handle.hpp"
#include "lib/result.hpp"
#include "state/launcher_state.hpp"

namespace launcher {

// What the patch check learns about one client folder.
struct ClientPatchState {
  std::filesystem::path folder;
  LauncherClientVersion version;  // the identified version
  LocalPatchManifest record;      // the local record for that version's key
  LauncherPatchList patch_list;   // the site's list from the record's level
  ClientFolderLock lock;          // held while the caller may write, empty otherwise
};

// What the caller will do with the folder after the inspection.
enum class FolderUse {
  check,  // only reads: settles the folder when no job runs, holds no lock afterwards
  job,    // may patch: holds the folder's lock from before the record is read
  // The game start: writes only to settle the folder or to patch it, and holds the lock only
  // then, so a folder the player cannot write starts as long as nothing needs writing.
  start,
};

// Identification, then the folder settled (and locked when it will be written), the local record
// for the identified key, and the patch list for its slug and the record's level, each only after
// the one before succeeded.
Result<ClientPatchState> inspect_client_patches(const LauncherState& state,
                                                const std::filesystem::path& client_folder,
                                                const std::string& version_key, FolderUse use);

// The answer of both commands, from what the check found before any patch.
GamePatchStatus game_patch_status(const ClientPatchState& found);

// Writes nothing and emits nothing.
Result<GamePatchStatus> check_game_patches(const LauncherState& state,
                                           const std::string& client_folder,
                                           const std::string& client_version_key);

// The check, then, when the list holds files, the patch sequence. Answers what the check
// would have answered before the patch.
Result<GamePatchStatus> download_game_patches(AppHandle* app, const LauncherState& state,
                                              const std::string& client_folder,
                                              const std::string& client_version_key);

// Download, apply and repack, each only after the one before succeeded. `record` is the local
// record as read before the sequence. `app` may be null (no events).
Result<void> download_and_apply_pending_patch_files(const LauncherState& state, AppHandle* app,
                                                    const std::filesystem::path& client_folder,
                                                    const LauncherClientVersion& version,
                                                    const LocalPatchManifest& record,
                                                    const LauncherPatchList& patch_list);

}  // namespace launcher
