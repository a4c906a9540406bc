// The install_self_update command: fetch a newer launcher and hand it to the updater.
#pragma once

#include "lib/command.hpp"
#include "lib/result.hpp"

namespace launcher {

// True once the updater has been started and the application asked to end with code 0; false
// (after "checking" and "idle") when the launcher is already current. Runs on an executor
// worker; emits "self-update-progress" events through context.app.
Result<bool> install_self_update_command(const CommandContext& context);

}  // namespace launcher
