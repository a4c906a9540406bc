/*
 * Turns progress steps into JSON events and sends them through the app handle. The caller's text
 * views are copied into a record, which is serialized and emitted under the name of its event. The
 * two events differ on failure: for an update the delivery result goes back to the caller, while
 * for a game patch it is only logged.
 */
#include "progress/emit_progress.hpp"

#include <iostream>
#include <string>

namespace launcher {

Result<void> emit_update_progress(AppHandle& app, std::string_view stage, std::string_view message,
                                  std::optional<std::uint64_t> downloaded,
                                  std::optional<std::uint64_t> total) {
  UpdateProgress progress{std::string(stage), std::string(message), downloaded, total};
  return app.emit(kUpdateProgressEvent, to_json_value(progress).dump());
}

void emit_game_patch_progress(AppHandle* app, std::string_view stage, std::string_view message,
                              const LauncherPatchFile& file, const GamePatchCounts& counts) {
  emit_game_patch_progress_for_file(app, stage, message, file.file_key, file.original_path, counts);
}

void emit_game_patch_progress_for_file(AppHandle* app, std::string_view stage,
                                       std::string_view message, std::string_view file_key,
                                       std::string_view current_file,
                                       const GamePatchCounts& counts) {
  if (app == nullptr) return;
  // Filled by position, so the order here must match the members of GamePatchProgress. The six
  // counts share one type, and two swapped ones would still compile.
  GamePatchProgress progress{std::string(stage),        std::string(message),
                             std::string(file_key),     std::string(current_file),
                             counts.file_index,         counts.file_count,
                             counts.current_downloaded, counts.current_total,
                             counts.total_downloaded,   counts.total};
  // The payload is complete before `emit` is called, so the views need to stay valid only during
  // this call.
  auto delivered = app->emit(kGamePatchProgressEvent, to_json_value(progress).dump());
  if (!delivered) {
    // One write per line, so lines of concurrent emitters do not interleave.
    std::cerr << ("Failed to emit game patch progress for stage " + std::string(stage) + ": " +
                  delivered.error() + "\n")
              << std::flush;
  }
}

}  // namespace launcher
