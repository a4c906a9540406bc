// Rebuilding every pack file of a client compactly, one job per pack on the oneTBB pool, then
// swapping the rebuilt packs and the new index in with rollback.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "game/file_ops.hpp"
#include "game/game_repack_status.hpp"
#include "lib/app_handle.hpp"
#include "lib/result.hpp"

namespace launcher {

struct RepackEntry {
  std::string name;
  std::size_t index = 0;
  std::uint32_t offset = 0;
  std::uint32_t size = 0;
};

struct RepackPackResult {
  std::uint8_t pack_number = 0;                                    // N
  std::filesystem::path pack_path;                                 // "data.00N"
  std::filesystem::path repacked_path;                             // "data.00N.repacked"
  std::filesystem::path backup_path;                               // "data.00N.repack.bak"
  std::vector<std::pair<std::size_t, std::uint32_t>> relocations;  // (record, new offset)
  std::uint64_t bytes_written = 0;
};

// Repacks the client in `client_folder`. `app` may be null (no events). Blocks the calling
// thread while the pack jobs run on the oneTBB pool; events come from the pool's threads.
// The caller holds the folder's lock. The swaps are journalled (repack_journal.hpp); a failure
// before them removes every file the repack created.
Result<GameRepackStatus> repack_client_data_files(AppHandle* app,
                                                  const std::filesystem::path& client_folder,
                                                  FileOps& ops = real_file_ops());

}  // namespace launcher
