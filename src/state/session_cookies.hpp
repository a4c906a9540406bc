// The session-store operations on the shared state: cookie capture from site answers, the
// Cookie header of account requests, the login name and sign-out clearing.
//
// Every operation takes the cookies lock for the whole of its work (including the blocking
// credential-store calls of a save) and never across a network request; the ones that save
// empty the launcher error slot after a successful save while still holding the cookies lock
// (lock order: cookies, then launcher error). A broken cookies lock raises FatalFault("cookie
// mutex poisoned"), never a message. Callable from any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "http/http_client.hpp"
#include "lib/result.hpp"
#include "state/launcher_state.hpp"

namespace launcher {

// Takes every Set-Cookie header of `head`, in order, into the store and saves once when
// anything changed. The first header that is not visible ASCII or does not parse ends the
// operation with its message; changes of earlier headers then stay in memory, unsaved.
Result<void> persist_cookies_from_response(LauncherState& state, const HttpResponseHead& head);

// "name=value" for every stored cookie in name order, joined with "; "; empty when none.
std::string auth_cookie_header(LauncherState& state);

// Stores `login_name` trimmed of Unicode white space (a blank name is refused before the lock is
// taken); saves only when it differs from the stored name.
Result<void> persist_login_name(LauncherState& state, std::string_view login_name);

// Empties the cookies and the login name and saves, which removes the credential and the older
// file. The in-memory store stays empty when the save fails.
Result<void> clear_persisted_cookies(LauncherState& state);

bool has_auth_cookies(LauncherState& state);
std::optional<std::string> persisted_login_name(LauncherState& state);

}  // namespace launcher
