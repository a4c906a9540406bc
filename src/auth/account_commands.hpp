// The page's account commands. Each runs as one task on a runtime worker, sends one request
// with the shared HTTP client and keeps the session in the session store; no lock is held while
// a request is under way. `auth_storage_self_check` runs on the main thread.
#pragma once

#include <optional>
#include <string>

#include "auth/auth_records.hpp"
#include "lib/result.hpp"
#include "state/launcher_state.hpp"

namespace launcher {

// Signs in. Cookies of the answer are taken whatever its status; the login name is stored after
// a success status, even when the answer then lacks its payload.
Result<LauncherLoginResult> login(LauncherState& state, const std::string& username,
                                  const std::string& password);

// Signs out: the stored session is cleared whenever the site answered, whatever the status.
Result<void> logout(LauncherState& state);

// Who is signed in; clears a stored session the site no longer knows (sessionExpired).
Result<LauncherAuthSession> auth_session(LauncherState& state);

// A one-time launch key for the game client.
Result<LauncherOneTimeKey> fetch_one_time_key(LauncherState& state);

// The page's answer from the site's session, the stored login name (preferred over the site's
// user name), the launcher error slot and the expired flag.
LauncherAuthSession map_auth_session(const RemoteAuthSession& session,
                                     const std::optional<std::string>& login_name,
                                     const std::optional<std::string>& launcher_error,
                                     bool session_expired);

}  // namespace launcher
