// The account commands as the page calls them (see the command table).
#pragma once

#include <string>

#include "auth/account_commands.hpp"
#include "lib/command.hpp"

namespace launcher {

Result<LauncherLoginResult> login_command(const CommandContext& context, std::string username,
                                          std::string password);
Result<void> logout_command(const CommandContext& context);
Result<LauncherAuthSession> auth_session_command(const CommandContext& context);
Result<LauncherOneTimeKey> fetch_one_time_key_command(const CommandContext& context);
Result<void> auth_storage_self_check_command(const CommandContext& context);

}  // namespace launcher
