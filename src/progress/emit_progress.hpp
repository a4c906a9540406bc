// Emitters of the two progress events. Callable from any thread; they take no lock of ours.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "lib/app_handle.hpp"
#include "lib/result.hpp"
#include "models/launcher_patch_file.hpp"
#include "progress/progress_records.hpp"

namespace launcher {

// Emits "self-update-progress". A delivery failure is answered as the host's text alone.
Result<void> emit_update_progress(AppHandle& app, std::string_view stage, std::string_view message,
                                  std::optional<std::uint64_t> downloaded,
                                  std::optional<std::uint64_t> total);

// Emits "game-patch-progress" for `file` (its fileKey and originalPath).
void emit_game_patch_progress(AppHandle* app, std::string_view stage, std::string_view message,
                              const LauncherPatchFile& file, const GamePatchCounts& counts);

// Emits "game-patch-progress"; without `app` does nothing. A delivery failure is written to
// standard error and otherwise ignored: the patch operation goes on.
void emit_game_patch_progress_for_file(AppHandle* app, std::string_view stage,
                                       std::string_view message, std::string_view file_key,
                                       std::string_view current_file,
                                       const GamePatchCounts& counts);

}  // namespace launcher
