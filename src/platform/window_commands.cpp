#include "platform/window_commands.hpp"

#include "config/platform_name.hpp"

namespace launcher {

namespace {
// The host's text where a command runs without a window (the command runner).
constexpr const char* kNoWindow = "no window is open";
}  // namespace

Result<void> close_window_command(const CommandContext& context) {
  if (context.window == nullptr) return fail(kNoWindow);
  return context.window->close();
}

Result<void> start_window_drag_command(const CommandContext& context) {
  Result<void> started =
      context.window == nullptr ? Result<void>(fail(kNoWindow)) : context.window->start_drag();
  if (!started) return fail("Failed to start window drag: " + started.error());
  return {};
}

Result<std::optional<std::string>> pick_folder_command(const CommandContext& context) {
  if (context.folder_picker == nullptr) return std::optional<std::string>();
  return context.folder_picker->pick_folder();
}

Result<LauncherPlatform> launcher_platform_command(const CommandContext&) {
  return LauncherPlatform{std::string(launcher_platform_name())};
}

}  // namespace launcher
