// The window and platform commands. All four are synchronous, run on the main thread and touch
// no shared state.
#pragma once

#include <optional>
#include <string>

#include "lib/command.hpp"
#include "models/launcher_platform.hpp"

namespace launcher {

// Posts a close request for the calling window and answers before it is gone.
Result<void> close_window_command(const CommandContext& context);

// Starts a title-bar style move of the calling window.
Result<void> start_window_drag_command(const CommandContext& context);

// Blocks in the system folder chooser; null when cancelled or when no chooser exists. Refused
// while a chooser is already open.
Result<std::optional<std::string>> pick_folder_command(const CommandContext& context);

Result<LauncherPlatform> launcher_platform_command(const CommandContext& context);

}  // namespace launcher
