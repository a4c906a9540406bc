#include "lib/command_table.hpp"

#include "auth/account_page_commands.hpp"
#include "game/game_patch_command_bodies.hpp"
#include "game/launch_game.hpp"
#include "game/repack_client_command.hpp"
#include "platform/window_commands.hpp"
#include "updater/update_check.hpp"
#include "updater/update_install.hpp"

namespace launcher {

// To add a command: write its body in its module as
//   Result<R> name_command(const CommandContext&, std::string key1, std::optional<std::string>
//   key2)
// (context.state(), context.app and context.executor give the shared state, the application
// and the runtime whose blocking pool takes long file work; texts are
// required arguments, optional texts may be missing or null), include its header here, and add
// one row naming the command, its kind and the page's argument keys in parameter order, e.g.
//   command<&check_game_patches_command>("check_game_patches", CommandKind::async,
//                                        {"clientFolder", "clientVersionKey"}),
// A body that answers once the player has acted (pick_folder) returns void and takes a Reply<R>
// after the context instead; it answers through it, then or later.
namespace {
constexpr CommandEntry kCommands[] = {
    command<&login_command>("login", CommandKind::async, {"username", "password"}),
    command<&logout_command>("logout", CommandKind::async),
    command<&auth_session_command>("auth_session", CommandKind::async),
    command<&auth_storage_self_check_command>("auth_storage_self_check", CommandKind::sync),
    command<&fetch_one_time_key_command>("fetch_one_time_key", CommandKind::async),
    command<&close_window_command>("close_window", CommandKind::sync),
    command<&start_window_drag_command>("start_window_drag", CommandKind::sync),
    command<&pick_folder_command>("pick_folder", CommandKind::sync),
    command<&launcher_platform_command>("launcher_platform", CommandKind::sync),
    command<&check_game_patches_command>("check_game_patches", CommandKind::async,
                                         {"clientFolder", "clientVersionKey"}),
    command<&download_game_patches_command>("download_game_patches", CommandKind::async,
                                            {"clientFolder", "clientVersionKey"}),
    command<&repack_client_command>("repack_client", CommandKind::async,
                                    {"clientFolder", "clientVersionKey"}),
    command<&launch_game_command>(
        "launch_game", CommandKind::async,
        {"accountName", "oneTimeKey", "clientFolder", "clientVersionKey", "winePrefix"}),
    command<&check_self_update_command>("check_self_update", CommandKind::async),
    command<&install_self_update_command>("install_self_update", CommandKind::async),
};
}  // namespace

std::span<const CommandEntry> launcher_commands() { return kCommands; }

}  // namespace launcher
