// The runner's usage text, with the command list read from the launcher's own command table.
#pragma once

#include <span>
#include <string>

#include "lib/command.hpp"

namespace launcher {

// Synopsis, one line per command with its argument keys ("[key]" for optional ones), the two
// environment overrides with their built-in values, and the exit codes.
std::string invoke_usage(std::span<const CommandEntry> commands);

}  // namespace launcher
