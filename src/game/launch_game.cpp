/*
 * Carries a start request through a fixed chain of steps, each of which ends the start with its
 * error when it fails. The folder choice comes first, then the names, then any pending patches,
 * the executable check, the site's arguments and last the process itself. The choice's folder and
 * version key feed the inspection, and the version found there feeds both the patching and the
 * executable check. Session state is shared through LauncherState, which supplies the cookies for
 * the argument request and takes back those of the answer.
 */
#include "game/launch_game.hpp"

#include <system_error>

#include "config/site_api.hpp"
#include "game/client_folder.hpp"
#include "game/client_identification.hpp"
#include "game/game_patch_commands.hpp"
#include "lib/text_excerpt.hpp"
#include "lib/unicode_trim.hpp"
#include "models/site_answer.hpp"
#include "platform/process_start.hpp"
#include "state/session_cookies.hpp"

namespace launcher {

Result<std::vector<std::string>> fetch_client_args(LauncherState& state) {
  HttpRequest request = client_args_request(state.base_url, auth_cookie_header(state));
  return read_site_answer<std::vector<std::string>>(
      state.http_client.send(request), kClientArgsAnswerTexts,
      [&state](const HttpResponseHead& head) {
        return persist_cookies_from_response(state, head);
      });
}

Result<GameLaunchCommand> game_launch_command(const std::filesystem::path& client_folder,
                                              const std::optional<std::string>&,
                                              const std::vector<std::string>& site_args,
                                              const std::string& account_name,
                                              const std::string& one_time_key) {
  std::filesystem::path program = client_folder / kClientExecutableName;
  std::error_code error;
  // The status is taken without following links, so a link with this name passes even if its
  // target is gone; such a start fails later, in start_process.
  if (!std::filesystem::exists(std::filesystem::symlink_status(program, error))) {
    return fail("Client executable " + std::string(kClientExecutableName) + " was not found in " +
                client_folder.string() + ".");
  }
  GameLaunchCommand command{program, client_folder, site_args};
  // The site's arguments keep their order and these two come last: two from the site and account
  // "kim" give four, with "/account:kim" third.
  command.args.push_back("/account:" + account_name);
  command.args.push_back("/password:" + one_time_key);
  return command;
}

Result<void> launch_game(AppHandle& app, LauncherState& state, const std::string& account_name,
                         const std::string& one_time_key, const std::string& client_folder,
                         const std::string& client_version_key,
                         const std::optional<std::string>& wine_prefix) {
  // The launcher's own folder is settled first: its failure wins over missing names.
  auto choice = resolve_client_folder(client_folder, client_version_key);
  if (!choice) return std::move(choice).take_error();
  // Only the trimmed copies are used from here on, so a name of nothing but blanks counts as empty
  // and is refused before any patching.
  std::string account(trim_unicode_whitespace(account_name));
  std::string key(trim_unicode_whitespace(one_time_key));
  if (account.empty()) return fail("Account name is required before launching.");
  if (key.empty()) return fail("One-time key is required before launching.");

  auto found = inspect_client_patches(state, choice->folder, choice->version_key, FolderUse::start);
  if (!found) return std::move(found).take_error();
  // An empty list means there is nothing to apply, and the start goes straight to the executable
  // check.
  if (!found->patch_list.files.empty()) {
    LAUNCHER_TRY(download_and_apply_pending_patch_files(state, &app, choice->folder, found->version,
                                                        found->record, found->patch_list));
  }
  // Checked after patching, so that the check sees the folder as it will be started.
  LAUNCHER_TRY(verify_selected_client_rerudu(choice->folder, found->version));
  auto site_args = fetch_client_args(state);
  if (!site_args) return std::move(site_args).take_error();
  auto command = game_launch_command(choice->folder, wine_prefix, *site_args, account, key);
  if (!command) return std::move(command).take_error();

  auto started = start_process(command->program, command->args, command->working_dir);
  if (!started) {
    return fail("Failed to launch " + excerpt(found->version.label) + " from " +
                choice->folder.string() + ": " + started.error());
  }
  // Reached only once the process has started; every earlier return leaves the launcher open to
  // show the error.
  app.exit(0);
  return {};
}

Result<void> launch_game_command(const CommandContext& context, std::string account_name,
                                 std::string one_time_key, std::string client_folder,
                                 std::string client_version_key,
                                 std::optional<std::string> wine_prefix) {
  return launch_game(context.app, context.state(), account_name, one_time_key, client_folder,
                     client_version_key, wine_prefix);
}

}  // namespace launcher
