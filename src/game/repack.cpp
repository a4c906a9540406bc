#include "game/repack.hpp"

#include <tbb/parallel_for.h>

#include <array>
#include <atomic>
#include <optional>

#include "game/data_index.hpp"
#include "game/file_bytes.hpp"
#include "game/file_swap.hpp"
#include "game/repack_pack_job.hpp"
#include "game/saturating_add.hpp"
#include "kxfile/name.hpp"
#include "progress/emit_progress.hpp"

namespace launcher {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t kPackCount = 8;

struct PackGroup {
  std::uint8_t pack_number;
  std::vector<RepackEntry> entries;
};

// Groups in ascending pack number, each in index order; packs without records get none.
std::vector<PackGroup> group_by_pack(const std::vector<kxfile::IndexFile>& records) {
  std::array<std::vector<RepackEntry>, kPackCount + 1> by_pack;
  for (std::size_t i = 0; i < records.size(); ++i) {
    std::string name = entry_hash_string(records[i]);
    const std::uint8_t pack = kxfile::get_file_no(name);
    by_pack[pack].push_back(RepackEntry{std::move(name), i, records[i].offset, records[i].size});
  }
  std::vector<PackGroup> groups;
  for (std::uint8_t pack = 1; pack <= kPackCount; ++pack) {
    if (!by_pack[pack].empty()) groups.push_back(PackGroup{pack, std::move(by_pack[pack])});
  }
  return groups;
}

// Runs one job per group on the oneTBB pool. After the first failure no further job starts;
// running ones finish, and the first failure's message is the result.
Result<std::vector<RepackPackResult>> run_pack_jobs(const fs::path& client_folder,
                                                    std::vector<PackGroup> groups,
                                                    RepackProgress& progress, FileOps& ops) {
  std::vector<std::optional<Result<RepackPackResult>>> outcomes(groups.size());
  std::atomic<std::ptrdiff_t> first_failure{-1};
  tbb::parallel_for(std::size_t{0}, groups.size(), [&](std::size_t i) {
    if (first_failure.load() >= 0) return;
    outcomes[i].emplace(repack_pack(client_folder, groups[i].pack_number,
                                    std::move(groups[i].entries), progress, ops));
    if (!outcomes[i]->ok()) {
      std::ptrdiff_t none = -1;
      first_failure.compare_exchange_strong(none, static_cast<std::ptrdiff_t>(i));
    }
  });
  if (const std::ptrdiff_t failed = first_failure.load(); failed >= 0) {
    return std::move(*outcomes[static_cast<std::size_t>(failed)]).take_error();
  }
  std::vector<RepackPackResult> results;
  results.reserve(outcomes.size());
  for (auto& outcome : outcomes) results.push_back(std::move(*outcome).value());
  return results;
}

// Holds the old pack under its backup name. A hard link keeps the pack itself in place, so
// the client never meets a missing pack; without link support the pack is moved instead.
// Reports whether the pack was moved away.
std::error_code keep_pack_as_backup(const RepackPackResult& result, FileOps& ops, bool& moved) {
  moved = false;
  if (!ops.create_hard_link(result.pack_path, result.backup_path)) return {};
  moved = true;
  return ops.rename(result.pack_path, result.backup_path);
}

}  // namespace

Result<void> replace_repacked_pack_files(const std::vector<RepackPackResult>& results,
                                         FileOps& ops) {
  std::vector<std::size_t> done;
  for (std::size_t i = 0; i < results.size(); ++i) {
    const RepackPackResult& result = results[i];
    const std::string pack = result.pack_path.string();
    const std::string backup = result.backup_path.string();
    std::optional<std::string> failure;
    if (metadata_available(result.backup_path)) {
      if (auto error = ops.remove(result.backup_path)) {
        failure = "Failed to remove stale repack backup " + backup + ": " + error.message();
      }
    }
    bool moved = false;
    if (!failure) {
      if (auto error = keep_pack_as_backup(result, ops, moved)) {
        failure = "Failed to move " + pack + " to temporary repack backup " + backup + ": " +
                  error.message();
      }
    }
    if (!failure) {
      if (auto error = ops.rename(result.repacked_path, result.pack_path)) {
        if (moved) {
          (void)ops.rename(result.backup_path, result.pack_path);
        } else {
          (void)ops.remove(result.backup_path);
        }
        failure = "Failed to replace " + pack + " with repacked data " +
                  result.repacked_path.string() + ": " + error.message();
      }
    }
    if (failure) {
      rollback_repacked_pack_files_by_index(results, done, ops);
      return fail(*failure);
    }
    done.push_back(i);
  }
  return {};
}

void rollback_repacked_pack_files_by_index(const std::vector<RepackPackResult>& results,
                                           const std::vector<std::size_t>& positions,
                                           FileOps& ops) {
  for (auto position = positions.rbegin(); position != positions.rend(); ++position) {
    if (*position >= results.size()) continue;
    const RepackPackResult& result = results[*position];
    // One rename over the rebuilt pack puts the old one back without a moment of absence.
    (void)ops.rename(result.backup_path, result.pack_path);
  }
}

void cleanup_repacked_pack_backups(const std::vector<RepackPackResult>& results, FileOps& ops) {
  for (const RepackPackResult& result : results) (void)ops.remove(result.backup_path);
}

Result<GameRepackStatus> repack_client_data_files(AppHandle* app, const fs::path& client_folder,
                                                  FileOps& ops) {
  auto index = read_data_index(client_folder);
  if (!index) return std::move(index).take_error();
  std::vector<kxfile::IndexFile>& records = *index;

  RepackProgress progress;
  progress.app = app;
  progress.record_count = records.size();
  for (const kxfile::IndexFile& record : records) {
    progress.total_size = saturating_add(progress.total_size, record.size);
  }
  emit_game_patch_progress_for_file(
      app, "repacking", "Repacking client data files.", "", "Preparing repack",
      GamePatchCounts{0, progress.record_count, 0, 1, 0, progress.total_size});

  auto results = run_pack_jobs(client_folder, group_by_pack(records), progress, ops);
  if (!results) return std::move(results).take_error();

  GameRepackStatus status{records.size(), 0};
  for (const RepackPackResult& result : *results) {
    status.bytes_written += result.bytes_written;
    for (const auto& [position, new_offset] : result.relocations) {
      if (position >= records.size()) {
        return fail("Repack index " + std::to_string(position) + " is invalid.");
      }
      records[position].offset = new_offset;
    }
  }

  const fs::path index_path = client_folder / kDataIndexFileName;
  auto backup = backup_file(index_path, ops);
  if (!backup) return std::move(backup).take_error();
  auto temp = write_data_index_temp(client_folder, records);
  if (!temp) return std::move(temp).take_error();
  if (auto replaced = replace_file_with_temp(index_path, *temp, ops); !replaced) {
    restore_optional_backup(*backup, index_path, ops);
    return fail("Failed to save data.000 after repack: " + replaced.error() + ".");
  }
  if (auto swapped = replace_repacked_pack_files(*results, ops); !swapped) {
    restore_optional_backup(*backup, index_path, ops);
    return fail(swapped.error() +
                ". Restored data.000 from backup because pack replacement failed.");
  }
  cleanup_optional_backup(*backup, ops);
  cleanup_repacked_pack_backups(*results, ops);

  const std::uint64_t count = progress.record_count;
  emit_game_patch_progress_for_file(app, "repacked", "Client data files repacked.", "",
                                    "Repack complete",
                                    GamePatchCounts{count == 0 ? 0 : count - 1, count, 1, 1,
                                                    progress.total_size, progress.total_size});
  return status;
}

}  // namespace launcher
