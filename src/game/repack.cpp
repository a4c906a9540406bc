#include "game/repack.hpp"

#include <tbb/parallel_for.h>

#include <array>
#include <atomic>
#include <optional>

#include "game/data_index.hpp"
#include "game/file_bytes.hpp"
#include "game/file_swap.hpp"
#include "game/repack_journal.hpp"
#include "game/repack_pack_job.hpp"
#include "game/saturating_add.hpp"
#include "kxfile/name.hpp"
#include "progress/emit_progress.hpp"

namespace launcher {
namespace {

namespace fs = std::filesystem;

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

// The failure text when a backup left from earlier is there and cannot be deleted.
std::optional<std::string> remove_stale_backup(const RepackPackResult& result, FileOps& ops) {
  if (!metadata_available(result.backup_path)) return std::nullopt;
  const std::error_code error = ops.remove(result.backup_path);
  if (!error) return std::nullopt;
  return "Failed to remove stale repack backup " + result.backup_path.string() + ": " +
         error.message();
}

struct PreparedSwap {
  RepackJournal journal;
  fs::path index_temp;
};

// The index backup and successor, written and synced, then the journal that commits the swap.
// A failure removes the index backup it made; the caller removes the rest of what the repack
// wrote.
Result<PreparedSwap> prepare_swap(const fs::path& client_folder,
                                  const std::vector<kxfile::IndexFile>& records,
                                  const std::vector<RepackPackResult>& results, FileOps& ops) {
  // Once the journal is written, a pack's ".repack.bak" is taken for the backup of this swap,
  // so one left from earlier must be gone before.
  for (const RepackPackResult& result : results) {
    if (auto failure = remove_stale_backup(result, ops)) return fail(*failure);
  }
  auto backup = backup_file(client_folder / kDataIndexFileName, ops);
  LAUNCHER_TRY(backup);
  std::vector<std::uint8_t> packs;
  for (const RepackPackResult& result : results) packs.push_back(result.pack_number);
  PreparedSwap prepared{RepackJournal{*backup, std::move(packs)}, {}};
  auto temp = write_data_index_temp(client_folder, records);
  Result<void> committed = temp ? commit_repack_journal(client_folder, prepared.journal, ops)
                                : Result<void>(std::move(temp).take_error());
  if (!committed) {
    cleanup_optional_backup(*backup, ops);
    return std::move(committed).take_error();
  }
  prepared.index_temp = *temp;
  return prepared;
}

// Swaps each rebuilt pack in (ascending order), keeping the old one as its backup; any backup
// left from earlier went before the journal was written. On a failure the pack that failed is
// put back and the message is returned; the packs swapped before it stay swapped, for the
// repack journal's undo to put back (repack_journal.hpp).
Result<void> swap_repacked_pack_files(const std::vector<RepackPackResult>& results, FileOps& ops) {
  for (const RepackPackResult& result : results) {
    const std::string pack = result.pack_path.string();
    const std::string backup = result.backup_path.string();
    std::optional<std::string> failure;
    bool moved = false;
    if (auto error = keep_pack_as_backup(result, ops, moved)) {
      failure = "Failed to move " + pack + " to temporary repack backup " + backup + ": " +
                error.message();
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
    if (failure) return fail(*failure);
  }
  return {};
}

}  // namespace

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

  // Until the journal is written, a failure leaves the client as it was: what the repack wrote
  // goes again.
  const auto abandoned = [&](Error error) {
    remove_unfinished_temporaries(client_folder, ops);
    return error;
  };
  auto results = run_pack_jobs(client_folder, group_by_pack(records), progress, ops);
  if (!results) return abandoned(std::move(results).take_error());

  GameRepackStatus status{records.size(), 0};
  for (const RepackPackResult& result : *results) {
    status.bytes_written += result.bytes_written;
    for (const auto& [position, new_offset] : result.relocations) {
      if (position >= records.size()) {
        return abandoned(fail("Repack index " + std::to_string(position) + " is invalid."));
      }
      records[position].offset = new_offset;
    }
  }

  auto prepared = prepare_swap(client_folder, records, *results, ops);
  if (!prepared) return abandoned(std::move(prepared).take_error());
  const RepackJournal& journal = prepared->journal;
  // From here a kill is finished by the next command that opens the folder; a swap that fails
  // now is undone at once.
  if (auto replaced =
          replace_file_with_temp(client_folder / kDataIndexFileName, prepared->index_temp, ops);
      !replaced) {
    (void)undo_repack(client_folder, journal, ops);
    return fail("Failed to save data.000 after repack: " + replaced.error() + ".");
  }
  if (auto swapped = swap_repacked_pack_files(*results, ops); !swapped) {
    (void)undo_repack(client_folder, journal, ops);
    return fail(swapped.error() +
                ". Restored data.000 from backup because pack replacement failed.");
  }
  // Every swap is done: the repack has succeeded. Backups that cannot be removed now keep the
  // journal, and the next command's roll-forward, which finds nothing left to swap, removes them.
  (void)finish_repack(client_folder, journal, ops);

  const std::uint64_t count = progress.record_count;
  emit_game_patch_progress_for_file(app, "repacked", "Client data files repacked.", "",
                                    "Repack complete",
                                    GamePatchCounts{count == 0 ? 0 : count - 1, count, 1, 1,
                                                    progress.total_size, progress.total_size});
  return status;
}

}  // namespace launcher
