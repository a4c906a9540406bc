// One pack's share of a repack: copy the pack's live entries, in old-offset order, into
// "{pack}.repacked". Runs on a oneTBB pool thread; touches only its own pack's files.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <vector>

#include "game/file_ops.hpp"
#include "game/repack.hpp"
#include "lib/app_handle.hpp"
#include "lib/result.hpp"

namespace launcher {

// Shared, read-only except for the two counters, by every job of one repack.
struct RepackProgress {
  AppHandle* app = nullptr;
  std::uint64_t record_count = 0;
  std::uint64_t total_size = 0;
  std::atomic<std::uint64_t> bytes_copied{0};
  std::atomic<std::uint64_t> records_copied{0};
};

// "data.00N.repacked", the rebuilt pack before it is swapped in.
std::filesystem::path repacked_pack_path(const std::filesystem::path& client_folder,
                                         std::uint8_t pack_number);
// "data.00N.repack.bak", the old pack held while the rebuilt one is swapped in.
std::filesystem::path repack_backup_path(const std::filesystem::path& client_folder,
                                         std::uint8_t pack_number);

Result<RepackPackResult> repack_pack(const std::filesystem::path& client_folder,
                                     std::uint8_t pack_number, std::vector<RepackEntry> entries,
                                     RepackProgress& progress, FileOps& ops);

}  // namespace launcher
