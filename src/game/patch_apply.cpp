#include "game/patch_apply.hpp"

#include <algorithm>
#include <array>
#include <limits>
#include <optional>
#include <set>
#include <unordered_map>

#include "game/binary_file.hpp"
#include "game/data_index.hpp"
#include "game/file_swap.hpp"
#include "game/patch_stage.hpp"
#include "game/saturating_add.hpp"
#include "kxfile/file.hpp"
#include "kxfile/name.hpp"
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
      return fail("Patch list contains duplicate target entry " + file.target_entry + ".");
    }
    std::size_t entry_index = 0;
    if (auto found = positions.find(file.target_entry); found->second != kNotInIndex) {
      entry_index = found->second;
    } else {
      if (file.target_entry.size() > kxfile::kMaxIndexNameLength) {
        return fail("Patch target " + file.original_path + " (" + file.target_entry +
                    ") is too long for data.000.");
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

// Phase 2 for one pack: every file written in place (same size) or appended.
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
      return fail("Patch index for " + file.content.original_path + " is invalid.");
    }
    kxfile::IndexFile& record = index[file.entry_index];
    const std::uint64_t size = file.content.size;
    std::uint64_t position = record.offset;
    if (size == record.size) {
      if (auto error = pack.seek(record.offset)) {
        return fail("Failed to seek " + path.string() + " to offset " +
                    std::to_string(record.offset) + ": " + error.message());
      }
    } else if (auto error = pack.seek_end(position)) {
      return fail("Failed to seek " + path.string() + " to append position: " + error.message());
    }
    if (position > kMaxIndexValue) {
      return fail("Patch target " + file.content.original_path + " offset exceeds data.000 limit.");
    }
    LAUNCHER_TRY(write_staged_content(file.content, pack, path));
    record.offset = static_cast<std::uint32_t>(position);
    if (size > kMaxIndexValue) {
      return fail("Patch target " + file.content.original_path + " is too large for data.000.");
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

// Phase 3: the new index and record, written aside and swapped in together. A failure before
// the swap removes the successors and backups made so far; a failed swap has restored both
// files and leaves only its successors, which go too.
Result<void> swap_in_index_and_record(const fs::path& client_folder,
                                      const std::vector<kxfile::IndexFile>& index,
                                      LocalPatchManifest record, FileOps& ops) {
  const fs::path index_path = client_folder / kDataIndexFileName;
  const fs::path record_path = client_folder / kLocalPatchManifestFileName;
  std::vector<fs::path> made;
  auto undo = [&](Error error) -> Result<void> {
    for (const fs::path& path : made) (void)ops.remove(path);
    return error;
  };
  auto index_backup = backup_file(index_path, ops);
  if (!index_backup) return undo(std::move(index_backup).take_error());
  if (*index_backup) made.push_back(**index_backup);
  auto index_temp = write_data_index_temp(client_folder, index);
  if (!index_temp) return undo(std::move(index_temp).take_error());
  made.push_back(*index_temp);
  auto record_backup = backup_file(record_path, ops);
  if (!record_backup) return undo(std::move(record_backup).take_error());
  if (*record_backup) made.push_back(**record_backup);
  auto record_temp = write_local_patch_manifest_temp(client_folder, record);
  if (!record_temp) return undo(std::move(record_temp).take_error());
  made.push_back(*record_temp);
  auto swapped =
      replace_patch_files({PendingReplacement{index_path, *index_temp, *index_backup},
                           PendingReplacement{record_path, *record_temp, *record_backup}},
                          ops);
  if (!swapped) {
    (void)ops.remove(*index_temp);
    (void)ops.remove(*record_temp);
  }
  return swapped;
}

// The length of every pack the apply will write, or nothing for a pack not there yet.
using PackLengths = std::array<std::optional<std::uint64_t>, kPackCount + 1>;

PackLengths pack_lengths(const fs::path& client_folder, const PackGroups& groups) {
  PackLengths lengths;
  for (std::uint8_t pack = 1; pack <= kPackCount; ++pack) {
    if (groups[pack].empty()) continue;
    std::error_code error;
    const auto length = fs::file_size(client_folder / pack_file_name(pack), error);
    if (!error) lengths[pack] = length;
  }
  return lengths;
}

// Cuts every written pack back to its length before the apply (a created one is deleted), so
// that a failed apply, on a full disk above all, gives back the space its appends took.
void restore_pack_lengths(const fs::path& client_folder, const PackGroups& groups,
                          const PackLengths& lengths, FileOps& ops) {
  for (std::uint8_t pack = 1; pack <= kPackCount; ++pack) {
    if (groups[pack].empty()) continue;
    const fs::path path = client_folder / pack_file_name(pack);
    if (!lengths[pack]) {
      (void)ops.remove(path);
      continue;
    }
    BinaryFile file;
    if (BinaryFile::open(path, BinaryFile::Mode::read_write_create, file)) continue;
    if (!file.truncate(*lengths[pack])) (void)file.sync();
  }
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

  ApplyProgress progress{app, patch->total};
  const PackLengths lengths = pack_lengths(client_folder, patch->groups);
  Result<void> written;
  for (std::uint8_t pack = 1; pack <= kPackCount && written; ++pack) {
    if (patch->groups[pack].empty()) continue;
    written = write_pack_group(client_folder, pack, patch->groups[pack], patch->index, progress);
  }
  if (written) {
    LocalPatchManifest next{current.format, current.format_version, client_key, target_version,
                            with_level(current.applied_patches, target_version)};
    written = swap_in_index_and_record(client_folder, patch->index, std::move(next), ops);
  }
  if (!written) {
    restore_pack_lengths(client_folder, patch->groups, lengths, ops);
    return written;
  }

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
  return apply_staged_patch_files(client_folder,
                                  game_patch_stage_dir(client_folder, target_version), client_key,
                                  current, target_version, files, app, ops);
}

}  // namespace launcher
