// The runner's usage text, with the command list read from the launcher's own command table.
#pragma once

#include <span>
#include <string>

#include "lib/command.hpp"

namespace launcher {

// Names the command of a run without arguments, as when the updater starts the runner again in
// a launcher's place.
inline constexpr const char* kRestartCommandVariable = "LAUNCHER_INVOKE_COMMAND";

// Synopsis, one line per command with its argument keys ("[key]" for optional ones), the two
// environment overrides with their built-in values, and the exit codes.
std::string invoke_usage(std::span<const CommandEntry> commands);

}  // namespace launcher
