// The page-command bodies of the patch check and the patch download (registered in the
// command table). Both run as tasks on the executor's workers.
#pragma once

#include <string>

#include "game/game_patch_status.hpp"
#include "lib/command.hpp"

namespace launcher {

Result<GamePatchStatus> check_game_patches_command(const CommandContext& context,
                                                   std::string client_folder,
                                                   std::string client_version_key);

// Emits "game-patch-progress" through the application while it downloads, applies and repacks.
Result<GamePatchStatus> download_game_patches_command(const CommandContext& context,
                                                      std::string client_folder,
                                                      std::string client_version_key);

}  // namespace launcher
