// Whether the credential store works at all: writes a probe credential next to the session's,
// reads it back, compares and removes it. Never touches the session's own credential.
// Holds the cookies lock for all of its credential-store calls (FatalFault "cookie mutex
// poisoned" when broken); runs on the calling thread, the main thread for the page command.
#pragma once

#include <chrono>
#include <functional>

#include "lib/result.hpp"
#include "state/launcher_state.hpp"

namespace launcher {

using SystemClock = std::function<std::chrono::system_clock::time_point()>;

Result<void> auth_storage_self_check(LauncherState& state);
// The same check with the clock that forms the probe value.
Result<void> auth_storage_self_check(LauncherState& state, const SystemClock& clock);
// The check on the session store alone, which is all of the state that it uses.
Result<void> auth_storage_self_check(PoisonableMutex<PersistedCookies>& cookies,
                                     const SystemClock& clock);

}  // namespace launcher
