// The payloads of the two progress events.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>

#include "models/record.hpp"

namespace launcher {

// The tests spell these names out as literals, so a changed name fails there.
inline constexpr std::string_view kUpdateProgressEvent = "self-update-progress";
inline constexpr std::string_view kGamePatchProgressEvent = "game-patch-progress";

// Built from a brace list in member order. The optional counts keep an unknown number apart from a
// real 0.
struct UpdateProgress {
  std::string stage;
  std::string message;
  std::optional<std::uint64_t> downloaded;  // written as null when the step has no byte count
  std::optional<std::uint64_t> total;
};

// Pairs each member with its JSON key. The keys are expected in the order of this tuple, and the
// tests compare that order exactly.
template <>
struct RecordSpec<UpdateProgress> {
  static constexpr std::string_view name = "UpdateProgress";
  static constexpr auto fields = std::make_tuple(
      field("stage", &UpdateProgress::stage), field("message", &UpdateProgress::message),
      field("downloaded", &UpdateProgress::downloaded), field("total", &UpdateProgress::total));
};

// The numbers of one game-patch progress step, in payload order.
struct GamePatchCounts {
  // The first of three files has index 0 and the last has index 2, while the count is 3.
  std::uint64_t file_index = 0;  // counted from 0
  std::uint64_t file_count = 0;
  std::uint64_t current_downloaded = 0;
  std::uint64_t current_total = 0;
  std::uint64_t total_downloaded = 0;
  std::uint64_t total = 0;
};

// The flat form of one step: texts first, then the numbers of GamePatchCounts in the same order.
// The emitter fills it by position, so a member added or moved here needs the same change in its
// brace list.
struct GamePatchProgress {
  std::string stage;
  std::string message;
  std::string file_key;  // may be empty, never null
  // Holds the original path when the step is emitted for a LauncherPatchFile.
  std::string current_file;
  std::uint64_t file_index = 0;
  std::uint64_t file_count = 0;
  std::uint64_t current_downloaded = 0;
  std::uint64_t current_total = 0;
  std::uint64_t total_downloaded = 0;
  std::uint64_t total = 0;
};

// Gives the snake_case members their camelCase keys: `file_index` is written as "fileIndex". A key
// changed here changes the payload without any compile error.
template <>
struct RecordSpec<GamePatchProgress> {
  static constexpr std::string_view name = "GamePatchProgress";
  static constexpr auto fields = std::make_tuple(
      field("stage", &GamePatchProgress::stage), field("message", &GamePatchProgress::message),
      field("fileKey", &GamePatchProgress::file_key),
      field("currentFile", &GamePatchProgress::current_file),
      field("fileIndex", &GamePatchProgress::file_index),
      field("fileCount", &GamePatchProgress::file_count),
      field("currentDownloaded", &GamePatchProgress::current_downloaded),
      field("currentTotal", &GamePatchProgress::current_total),
      field("totalDownloaded", &GamePatchProgress::total_downloaded),
      field("total", &GamePatchProgress::total));
};

}  // namespace launcher
