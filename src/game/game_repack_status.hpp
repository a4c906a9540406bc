// The answer of the repack: how many index records, and the total length of the rebuilt packs.
#pragma once

#include <cstdint>
#include <tuple>

#include "models/record.hpp"

namespace launcher {

struct GameRepackStatus {
  std::uint64_t file_count = 0;
  std::uint64_t bytes_written = 0;
};

template <>
struct RecordSpec<GameRepackStatus> {
  static constexpr std::string_view name = "GameRepackStatus";
  static constexpr auto fields =
      std::make_tuple(field("fileCount", &GameRepackStatus::file_count),
                      field("bytesWritten", &GameRepackStatus::bytes_written));
};

}  // namespace launcher
