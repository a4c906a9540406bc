/*
 * Carries out the window and platform commands through the window and folder picker of the command
 * context, either of which may be null.
 */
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
  // A missing window joins the same result as a failed start, so both get the prefix below.
  Result<void> started =
      context.window == nullptr ? Result<void>(fail(kNoWindow)) : context.window->start_drag();
  if (!started) return fail("Failed to start window drag: " + started.error());
  return {};
}

void pick_folder_command(const CommandContext& context, Reply<std::optional<std::string>> reply) {
  // Without a chooser the answer is the same null as for a cancelled one.
  if (context.folder_picker == nullptr) return reply(std::optional<std::string>());
  auto shown = context.folder_picker->pick_folder(
      [reply](std::optional<std::string> folder) { reply(std::move(folder)); });
  // The callback holds its own copy of `reply`, so this one is still usable for the refusal.
  if (!shown) reply(std::move(shown).take_error());
}

Result<LauncherPlatform> launcher_platform_command(const CommandContext&) {
  return LauncherPlatform{std::string(launcher_platform_name())};
}

}  // namespace launcher
