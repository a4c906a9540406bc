// The launcher's commands: the one place that names them.
#pragma once

#include <span>

#include "lib/command.hpp"

namespace launcher {

std::span<const CommandEntry> launcher_commands();

}  // namespace launcher
