#include "game/patch_apply.hpp"

#include <algorithm>
#include <array>
#include <limits>
#include <optional>
#include <set>
#include <span>
#include <unordered_map>

#include "game/binary_file.hpp"
#include "game/data_index.hpp"
#include "game/file_bytes.hpp"
#include "game/file_swap.hpp"
#include "game/patch_stage.hpp"
#include "game/saturating_add.hpp"
#include "game/sha256_digest.hpp"
#include "kxfile/file.hpp"
#include "kxfile/name.hpp"
#include "progress/emit_progress.hpp"

namespace launcher {
namespace {

namespace fs = std::filesystem;

constexpr std::uint64_t kMaxIndexValue = std::numeric_limits<std::uint32_t>::max();
constexpr std::size_t kPackCount = 8;

// Pack groups by pack number; slot 0 stays unused.
using PackGroups = std::array<std::vector<StagedPatchFile>, kPackCount + 1>;

std::string ascii_lower(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return lower;
}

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

    const fs::path staged = stage_dir / file.file_key;
    auto content = read_file_bytes(staged);
    if (!content) {
      return fail("Failed to read staged patch file " + staged.string() + ": " + content.error());
    }
    if (content->size() != file.size) {
      return fail("Staged patch file " + file.original_path + " size mismatch: expected " +
                  std::to_string(file.size) + " bytes, got " + std::to_string(content->size()) +
                  " bytes.");
    }
    if (!expected_digest_matches(file.sha256, sha256_bytes_hex(*content))) {
      return fail("Staged patch file " + file.original_path + " failed SHA-256 verification.");
    }
    if (!kxfile::is_decrypted(ascii_lower(file.original_path))) {
      kxfile::cipher(std::span<char>(content->data(), content->size()));
    }
    patch.groups[kxfile::get_file_no(file.target_entry)].push_back(StagedPatchFile{
        file.file_key, file.original_path, std::move(content).value(), entry_index});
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
                     return a.original_path < b.original_path;
                   });
  const fs::path path = client_folder / pack_file_name(pack_number);
  BinaryFile pack;
  if (auto error = BinaryFile::open(path, BinaryFile::Mode::read_write_create, pack)) {
    return fail("Failed to open patch target " + path.string() + ": " + error.message());
  }
  for (std::size_t i = 0; i < group.size(); ++i) {
    const StagedPatchFile& file = group[i];
    if (file.entry_index >= index.size()) {
      return fail("Patch index for " + file.original_path + " is invalid.");
    }
    kxfile::IndexFile& record = index[file.entry_index];
    std::uint64_t position = record.offset;
    if (file.data.size() == record.size) {
      if (auto error = pack.seek(record.offset)) {
        return fail("Failed to seek " + path.string() + " to offset " +
                    std::to_string(record.offset) + ": " + error.message());
      }
    } else if (auto error = pack.seek_end(position)) {
      return fail("Failed to seek " + path.string() + " to append position: " + error.message());
    }
    if (position > kMaxIndexValue) {
      return fail("Patch target " + file.original_path + " offset exceeds data.000 limit.");
    }
    if (auto error = pack.write(file.data.data(), file.data.size())) {
      return fail("Failed to write " + file.original_path + " into " + path.string() + ": " +
                  error.message());
    }
    record.offset = static_cast<std::uint32_t>(position);
    if (file.data.size() > kMaxIndexValue) {
      return fail("Patch target " + file.original_path + " is too large for data.000.");
    }
    record.size = static_cast<std::uint32_t>(file.data.size());
    progress.written = saturating_add(progress.written, file.data.size());
    emit_game_patch_progress_for_file(
        progress.app, "applying", "Applying " + file.original_path, file.file_key,
        file.original_path,
        GamePatchCounts{i, group.size(), file.data.size(), file.data.size(), progress.written,
                        progress.total});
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

// Phase 3: the new index and record, written aside and swapped in together.
Result<void> swap_in_index_and_record(const fs::path& client_folder,
                                      const std::vector<kxfile::IndexFile>& index,
                                      LocalPatchManifest record, FileOps& ops) {
  const fs::path index_path = client_folder / kDataIndexFileName;
  const fs::path record_path = client_folder / kLocalPatchManifestFileName;
  auto index_backup = backup_file(index_path, ops);
  if (!index_backup) return std::move(index_backup).take_error();
  auto index_temp = write_data_index_temp(client_folder, index);
  if (!index_temp) return std::move(index_temp).take_error();
  auto record_backup = backup_file(record_path, ops);
  if (!record_backup) return std::move(record_backup).take_error();
  auto record_temp = write_local_patch_manifest_temp(client_folder, record);
  if (!record_temp) return std::move(record_temp).take_error();
  return replace_patch_files({PendingReplacement{index_path, *index_temp, *index_backup},
                              PendingReplacement{record_path, *record_temp, *record_backup}},
                             ops);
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
  for (std::uint8_t pack = 1; pack <= kPackCount; ++pack) {
    if (patch->groups[pack].empty()) continue;
    LAUNCHER_TRY(
        write_pack_group(client_folder, pack, patch->groups[pack], patch->index, progress));
  }

  LocalPatchManifest next{current.format, current.format_version, client_key, target_version,
                          with_level(current.applied_patches, target_version)};
  LAUNCHER_TRY(swap_in_index_and_record(client_folder, patch->index, std::move(next), ops));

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
