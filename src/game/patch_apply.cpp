#include "game/patch_apply.hpp"

#include <algorithm>
#include <array>
#include <limits>
#include <map>
#include <optional>
#include <set>
#include <unordered_map>

#include "game/binary_file.hpp"
#include "game/data_index.hpp"
#include "game/file_swap.hpp"
#include "game/patch_stage.hpp"
#include "game/patch_undo.hpp"
#include "game/saturating_add.hpp"
#include "kxfile/file.hpp"
#include "kxfile/name.hpp"
#include "lib/text_excerpt.hpp"
#include "progress/emit_progress.hpp"

namespace launcher {
namespace {

namespace fs = std::filesystem;

constexpr std::uint64_t kMaxIndexValue = std::numeric_limits<std::uint32_t>::max();

// Pack groups by pack number; slot 0 stays unused.
using PackGroups = std::array<std::vector<StagedPatchFile>, kPackCount + 1>;

constexpr std::size_t kNotInIndex = std::numeric_limits<std::size_t>::max();

// Each patch target's position in the index as read, kNotInIndex when no record has its name.
using TargetPositions = std::unordered_map<std::string_view, std::size_t>;

// One pass over the index, looking each record's name up among the few patch targets, instead
// of a table of every record: the cost stays linear however large the client grows. Where a
// name occurs twice, the later record wins.
TargetPositions find_targets(const std::vector<kxfile::IndexFile>& index,
                             const std::vector<LauncherPatchFile>& files) {
  TargetPositions positions;
  for (const LauncherPatchFile& file : files) positions.emplace(file.target_entry, kNotInIndex);
  for (std::size_t i = 0; i < index.size(); ++i) {
    const std::string& name = index[i].name;
    // An ASCII name is its own text; any other goes through the text conversion, which
    // replaces invalid bytes the way the targets were matched all along.
    const bool ascii = std::all_of(name.begin(), name.end(),
                                   [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    const auto found = ascii ? positions.find(name) : positions.find(entry_hash_string(index[i]));
    if (found != positions.end()) found->second = i;
  }
  return positions;
}

struct VerifiedPatch {
  std::vector<kxfile::IndexFile> index;
  PackGroups groups;
  std::uint64_t total = 0;
};

// Phase 1: read and check every staged file and prepare the new index; writes nothing.
Result<VerifiedPatch> verify_staged_files(const fs::path& client_folder, const fs::path& stage_dir,
                                          const std::vector<LauncherPatchFile>& files) {
  auto index = read_data_index(client_folder);
  if (!index) return std::move(index).take_error();
  VerifiedPatch patch{std::move(index).value(), {}, 0};

  const TargetPositions positions = find_targets(patch.index, files);
  std::set<std::string> seen_targets;

  for (const LauncherPatchFile& file : files) {
    if (!seen_targets.insert(ascii_lower(file.target_entry)).second) {
      return fail("Patch list contains duplicate target entry " + excerpt(file.target_entry) + ".");
    }
    std::size_t entry_index = 0;
    if (auto found = positions.find(file.target_entry); found->second != kNotInIndex) {
      entry_index = found->second;
    } else {
      if (file.target_entry.size() > kxfile::kMaxIndexNameLength) {
        return fail("Patch target " + excerpt(file.original_path) + " (" +
                    excerpt(file.target_entry) + ") is too long for data.000.");
      }
      entry_index = patch.index.size();
      patch.index.push_back(kxfile::IndexFile{file.target_entry, 0, 0,
                                              static_cast<std::uint8_t>(file.target_entry.size())});
    }

    auto content = verify_staged_content(stage_dir, file);
    if (!content) return std::move(content).take_error();
    patch.groups[kxfile::get_file_no(file.target_entry)].push_back(
        StagedPatchFile{file.file_key, std::move(content).value(), entry_index});
    patch.total = saturating_add(patch.total, file.size);
  }
  return patch;
}

struct ApplyProgress {
  AppHandle* app;
  std::uint64_t total;
  std::uint64_t written = 0;
};

// Phase 2 for one pack: every file appended. Nothing the index refers to is written over, so
// until the new index is in place the client stays whole at its old level.
Result<void> write_pack_group(const fs::path& client_folder, std::uint8_t pack_number,
                              std::vector<StagedPatchFile>& group,
                              std::vector<kxfile::IndexFile>& index, ApplyProgress& progress) {
  std::stable_sort(group.begin(), group.end(),
                   [](const StagedPatchFile& a, const StagedPatchFile& b) {
                     return a.content.original_path < b.content.original_path;
                   });
  const fs::path path = client_folder / pack_file_name(pack_number);
  BinaryFile pack;
  if (auto error = BinaryFile::open(path, BinaryFile::Mode::read_write_create, pack)) {
    return fail("Failed to open patch target " + path.string() + ": " + error.message());
  }
  for (std::size_t i = 0; i < group.size(); ++i) {
    const StagedPatchFile& file = group[i];
    if (file.entry_index >= index.size()) {
      return fail("Patch index for " + excerpt(file.content.original_path) + " is invalid.");
    }
    kxfile::IndexFile& record = index[file.entry_index];
    const std::uint64_t size = file.content.size;
    std::uint64_t position = 0;
    if (auto error = pack.seek_end(position)) {
      return fail("Failed to seek " + path.string() + " to append position: " + error.message());
    }
    if (position > kMaxIndexValue) {
      return fail("Patch target " + excerpt(file.content.original_path) +
                  " offset exceeds data.000 limit.");
    }
    LAUNCHER_TRY(write_staged_content(file.content, pack, path));
    record.offset = static_cast<std::uint32_t>(position);
    if (size > kMaxIndexValue) {
      return fail("Patch target " + excerpt(file.content.original_path) +
                  " is too large for data.000.");
    }
    record.size = static_cast<std::uint32_t>(size);
    progress.written = saturating_add(progress.written, size);
    emit_game_patch_progress_for_file(
        progress.app, "applying", "Applying " + file.content.original_path, file.file_key,
        file.content.original_path,
        GamePatchCounts{i, group.size(), size, size, progress.written, progress.total});
  }
  if (auto error = pack.sync()) {
    return fail("Failed to sync " + path.string() + ": " + error.message());
  }
  return {};
}

std::vector<std::uint32_t> with_level(std::vector<std::uint32_t> levels, std::uint32_t level) {
  levels.push_back(level);
  std::sort(levels.begin(), levels.end());
  levels.erase(std::unique(levels.begin(), levels.end()), levels.end());
  return levels;
}

// Phase 3: the new index and record, written aside and swapped in. Whatever fails, the caller
// undoes the apply with `undo`, which from the backups' record on also puts both files back.
// Once both are in place the apply is done: the caller commits it and never undoes it.
Result<void> swap_in_index_and_record(const fs::path& client_folder,
                                      const std::vector<kxfile::IndexFile>& index,
                                      const LocalPatchManifest& record, PatchUndo& undo,
                                      FileOps& ops) {
  const fs::path index_path = client_folder / kDataIndexFileName;
  const fs::path record_path = client_folder / kLocalPatchManifestFileName;
  auto index_temp = write_data_index_temp(client_folder, index);
  if (!index_temp) return std::move(index_temp).take_error();
  auto record_temp = write_local_patch_manifest_temp(client_folder, record);
  if (!record_temp) return std::move(record_temp).take_error();
  auto index_backup = backup_file(index_path, ops);
  if (!index_backup) return std::move(index_backup).take_error();
  auto record_backup = backup_file(record_path, ops);
  if (!record_backup) {
    cleanup_optional_backup(*index_backup, ops);
    return std::move(record_backup).take_error();
  }
  undo.backups = PatchUndo::Backups{*index_backup, *record_backup};
  LAUNCHER_TRY(write_patch_undo(client_folder, undo, ops));
  for (const auto& [target, temp] :
       {std::pair{index_path, *index_temp}, {record_path, *record_temp}}) {
    if (auto replaced = replace_file_with_temp(target, temp, ops); !replaced) {
      return fail("Failed to replace " + target.string() + ": " + replaced.error() +
                  ". Restored previously replaced patch files from backup.");
    }
  }
  return {};
}

// The length of every pack the apply will write, nothing for a pack not there yet.
Result<std::map<std::uint8_t, std::optional<std::uint64_t>>> pack_lengths(
    const fs::path& client_folder, const PackGroups& groups) {
  std::map<std::uint8_t, std::optional<std::uint64_t>> lengths;
  for (std::uint8_t pack = 1; pack <= kPackCount; ++pack) {
    if (groups[pack].empty()) continue;
    const fs::path path = client_folder / pack_file_name(pack);
    std::error_code error;
    const auto length = fs::file_size(path, error);
    if (error && error != std::errc::no_such_file_or_directory) {
      return fail("Failed to open patch target " + path.string() + ": " + error.message());
    }
    lengths[pack] = error ? std::nullopt : std::optional<std::uint64_t>(length);
  }
  return lengths;
}

}  // namespace

Result<void> apply_staged_patch_files(const fs::path& client_folder, const fs::path& stage_dir,
                                      const std::string& client_key,
                                      const LocalPatchManifest& current,
                                      std::uint32_t target_version,
                                      const std::vector<LauncherPatchFile>& files, AppHandle* app,
                                      FileOps& ops) {
  if (files.empty()) return {};
  auto patch = verify_staged_files(client_folder, stage_dir, files);
  if (!patch) return std::move(patch).take_error();

  auto lengths = pack_lengths(client_folder, patch->groups);
  if (!lengths) return std::move(lengths).take_error();
  PatchUndo undo{std::move(lengths).value(), std::nullopt};
  LAUNCHER_TRY(write_patch_undo(client_folder, undo, ops));

  ApplyProgress progress{app, patch->total};
  Result<void> written;
  for (std::uint8_t pack = 1; pack <= kPackCount && written; ++pack) {
    if (patch->groups[pack].empty()) continue;
    written = write_pack_group(client_folder, pack, patch->groups[pack], patch->index, progress);
  }
  if (written) {
    const LocalPatchManifest next{current.format, current.format_version, client_key,
                                  target_version,
                                  with_level(current.applied_patches, target_version)};
    written = swap_in_index_and_record(client_folder, patch->index, next, undo, ops);
  }
  if (!written) {
    // When the undo fails too, its record stays and the next command finishes it.
    (void)undo_patch(client_folder, undo, ops);
    return written;
  }
  // A record that cannot be retired now is retired by the next command, which finds both files
  // in place and completes the apply the same way.
  LAUNCHER_TRY(commit_patch(client_folder, undo, ops));

  emit_game_patch_progress_for_file(
      app, "applied", "Applied patch " + std::to_string(target_version) + ".", "", "Patch applied",
      GamePatchCounts{files.size() - 1, files.size(), 1, 1, progress.total, progress.total});
  return {};
}

Result<void> apply_patch_files_from_list(const fs::path& client_folder,
                                         const std::string& client_key,
                                         const LocalPatchManifest& current,
                                         std::uint32_t target_version,
                                         const std::vector<LauncherPatchFile>& files,
                                         AppHandle* app, FileOps& ops) {
  if (files.empty()) return {};
  LAUNCHER_TRY(apply_staged_patch_files(client_folder,
                                        game_patch_stage_dir(client_folder, target_version),
                                        client_key, current, target_version, files, app, ops));
  // The level is reached and recorded: a cut-short apply is undone from its record and the
  // packs alone, so no staged file is read again. What cannot be removed now goes with the next
  // download.
  (void)remove_game_patch_stage_dirs(client_folder);
  return {};
}

}  // namespace launcher
