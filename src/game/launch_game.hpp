// The game start: brings the client up to date, checks its executable, asks the site for the
// client's arguments with the stored session and starts "RErudu.exe", then ends the launcher.
// Runs as one task on a runtime worker; the session-store operations take the cookies lock for
// their own duration only.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "lib/app_handle.hpp"
#include "lib/command.hpp"
#include "lib/result.hpp"
#include "state/launcher_state.hpp"

namespace launcher {

// A prepared game process start: each argument goes to the client as one argument, no shell.
struct GameLaunchCommand {
  std::filesystem::path program;
  std::filesystem::path working_dir;
  std::vector<std::string> args;
};

// GET clientArgs with the stored session's Cookie header; the answer's cookies are taken into
// the session store whatever its status.
Result<std::vector<std::string>> fetch_client_args(LauncherState& state);

// The site's arguments, then "/account:" + account name, then "/password:" + one-time key, in
// the client folder. The Wine prefix does not change the start. Fails when the client folder
// holds no "RErudu.exe".
Result<GameLaunchCommand> game_launch_command(const std::filesystem::path& client_folder,
                                              const std::optional<std::string>& wine_prefix,
                                              const std::vector<std::string>& site_args,
                                              const std::string& account_name,
                                              const std::string& one_time_key);

// On success the game runs on its own (not waited for) and `app` has been asked to end with 0.
Result<void> launch_game(AppHandle& app, LauncherState& state, const std::string& account_name,
                         const std::string& one_time_key, const std::string& client_folder,
                         const std::string& client_version_key,
                         const std::optional<std::string>& wine_prefix);

Result<void> launch_game_command(const CommandContext& context, std::string account_name,
                                 std::string one_time_key, std::string client_folder,
                                 std::string client_version_key,
                                 std::optional<std::string> wine_prefix);

}  // namespace launcher
