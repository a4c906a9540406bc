/*
 * Forwards the two page commands to the shared patch functions, handing each the launcher state
 * from the command context and returning its result unchanged.
 */
#include "game/game_patch_command_bodies.hpp"

#include "game/game_patch_commands.hpp"

namespace launcher {

Result<GamePatchStatus> check_game_patches_command(const CommandContext& context,
                                                   std::string client_folder,
                                                   std::string client_version_key) {
  return check_game_patches(context.state(), client_folder, client_version_key);
}

Result<GamePatchStatus> download_game_patches_command(const CommandContext& context,
                                                      std::string client_folder,
                                                      std::string client_version_key) {
  // The application's address is never null here, so progress events have a receiver; the check
  // passes none.
  return download_game_patches(&context.app, context.state(), client_folder, client_version_key);
}

}  // namespace launcher
