/*
 * Thin adapters that take the launcher state from the command context, pass it on with the page's
 * arguments and return the result unchanged.
 */
#include "auth/account_page_commands.hpp"

#include "auth/storage_self_check.hpp"

namespace launcher {

// The strings are taken by value, so the references handed to login stay valid until it returns.
Result<LauncherLoginResult> login_command(const CommandContext& context, std::string username,
                                          std::string password) {
  return login(context.state(), username, password);
}

Result<void> logout_command(const CommandContext& context) { return logout(context.state()); }

Result<LauncherAuthSession> auth_session_command(const CommandContext& context) {
  return auth_session(context.state());
}

Result<LauncherOneTimeKey> fetch_one_time_key_command(const CommandContext& context) {
  return fetch_one_time_key(context.state());
}

Result<void> auth_storage_self_check_command(const CommandContext& context) {
  return auth_storage_self_check(context.state());
}

}  // namespace launcher
