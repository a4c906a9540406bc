// The window and platform commands. All four are synchronous, run on the main thread and touch
// no shared state; pick_folder answers once the chooser has closed.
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

// Shows the system folder chooser and answers once it closes: the chosen folder, or null when
// it was cancelled or closed, or at once where no chooser exists. Refused while a chooser is
// already open.
void pick_folder_command(const CommandContext& context, Reply<std::optional<std::string>> reply);

Result<LauncherPlatform> launcher_platform_command(const CommandContext& context);

}  // namespace launcher
