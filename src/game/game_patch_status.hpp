// The answer of the patch check and of the patch download.
#pragma once

#include <cstdint>
#include <string>
#include <tuple>

#include "models/record.hpp"

namespace launcher {

struct GamePatchStatus {
  std::string client_key;
  std::string client_label;
  std::uint32_t current_version = 0;  // the local record's level before any patch
  std::uint32_t target_version = 0;
  std::uint64_t file_count = 0;
  bool patch_available = false;  // the list holds files; levels are not compared

  bool operator==(const GamePatchStatus&) const = default;
};

template <>
struct RecordSpec<GamePatchStatus> {
  static constexpr std::string_view name = "GamePatchStatus";
  static constexpr auto fields =
      std::make_tuple(field("clientKey", &GamePatchStatus::client_key),
                      field("clientLabel", &GamePatchStatus::client_label),
                      field("currentVersion", &GamePatchStatus::current_version),
                      field("targetVersion", &GamePatchStatus::target_version),
                      field("fileCount", &GamePatchStatus::file_count),
                      field("patchAvailable", &GamePatchStatus::patch_available));
};

}  // namespace launcher
