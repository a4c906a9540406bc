// The page commands `check_game_patches` and `download_game_patches`, and the patch sequence
// that `download_game_patches` and the game start share.
//
// Each runs as one task on a runtime worker with blocking network and file work, takes no lock
// and only reads the shared state. Nothing keeps two commands on one folder apart.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "game/client_folder.hpp"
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
};

// Identification, the local record for the identified key, and the patch list for its slug and
// the record's level, each only after the one before succeeded.
Result<ClientPatchState> inspect_client_patches(const LauncherState& state,
                                                const std::filesystem::path& client_folder,
                                                const std::string& version_key);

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
