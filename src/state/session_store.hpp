// The one place start-up loads the stored session from.
#pragma once

#include <optional>
#include <string>
#include <utility>

#include "lib/app_handle.hpp"
#include "state/persisted_cookies.hpp"

namespace launcher {

// Answers the session store and an optional warning for the launcher error slot; never fails.
// Called once on the main thread by the setup hook, before the state is shared.
std::pair<PersistedCookies, std::optional<std::string>> load_session_store(AppHandle& app);

}  // namespace launcher
