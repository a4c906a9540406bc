#include "game/patch_undo.hpp"

#include <algorithm>
#include <sstream>
#include <string>

#include "game/binary_file.hpp"
#include "game/checked_record.hpp"
#include "game/data_index.hpp"
#include "game/file_bytes.hpp"
#include "game/file_swap.hpp"
#include "game/local_patch_manifest.hpp"
#include "game/pack_extents.hpp"
#include "game/settle_steps.hpp"

namespace launcher {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kUndoName = "data.000.patch.undo";
constexpr std::string_view kHeader = "greyhollows-patch-undo 2";
constexpr std::string_view kAbsent = "-";
// Far more than a record of eight packs and two backups takes; a larger file is not one.
constexpr std::uintmax_t kMaxUndoBytes = 4096;

std::string name_or_absent(const std::optional<fs::path>& path) {
  return path ? path->filename().string() : std::string(kAbsent);
}

std::string undo_text(const PatchUndo& undo) {
  std::string text = std::string(kHeader) + "\npacks";
  for (const auto& [pack, length] : undo.pack_lengths) {
    text += " " + std::to_string(pack) + ":" +
            (length ? std::to_string(*length) : std::string(kAbsent));
  }
  if (undo.backups) {
    text += "\nbackups " + name_or_absent(undo.backups->index) + " " +
            name_or_absent(undo.backups->record);
  }
  return text + "\nend\n";
}

// The backup of `target` that `word` names, or nothing for "-". False for any other name: the
// record must not make the undo move some other file over the client's.
bool backup_named(const fs::path& target, const std::string& word,
                  std::optional<fs::path>& backup) {
  if (word == kAbsent) return true;
  if (!is_backup_name_of(target, word)) return false;
  backup = target.parent_path() / word;
  return true;
}

// The record's text after its digest was checked; nothing when it is no record of this format.
std::optional<PatchUndo> parse_undo(const fs::path& folder, const std::string& text) {
  std::istringstream lines(text);
  std::string header, packs_line, line;
  if (!std::getline(lines, header) || header != kHeader || !std::getline(lines, packs_line) ||
      !std::getline(lines, line)) {
    return std::nullopt;
  }
  PatchUndo undo;
  std::istringstream pack_words(packs_line);
  std::string word;
  if (!(pack_words >> word) || word != "packs") return std::nullopt;
  while (pack_words >> word) {
    const auto colon = word.find(':');
    if (colon == std::string::npos) return std::nullopt;
    unsigned long pack = 0;
    std::optional<std::uint64_t> length;
    try {
      pack = std::stoul(word.substr(0, colon));
      if (word.substr(colon + 1) != kAbsent) length = std::stoull(word.substr(colon + 1));
    } catch (const std::exception&) {
      return std::nullopt;
    }
    if (pack < 1 || pack > kPackCount) return std::nullopt;
    undo.pack_lengths[static_cast<std::uint8_t>(pack)] = length;
  }
  if (line.starts_with("backups ")) {
    std::istringstream backup_words(line.substr(8));
    std::string index, record;
    if (!(backup_words >> index >> record)) return std::nullopt;
    PatchUndo::Backups backups;
    if (!backup_named(folder / kDataIndexFileName, index, backups.index) ||
        !backup_named(folder / kLocalPatchManifestFileName, record, backups.record)) {
      return std::nullopt;
    }
    undo.backups = backups;
    if (!std::getline(lines, line)) return std::nullopt;
  }
  if (line != "end") return std::nullopt;
  return undo;
}

Result<void> put_back(const std::optional<fs::path>& backup, const fs::path& target, FileOps& ops) {
  if (backup) return rename_if_present(*backup, target, ops);
  return remove_file(target, ops);
}

// Cuts a pack back to `length`; a pack that was shorter or is gone is left as it is.
Result<void> cut_back(const fs::path& pack, std::uint64_t length) {
  std::error_code error;
  const auto size = fs::file_size(pack, error);
  if (error || size <= length) return {};
  BinaryFile file;
  error = BinaryFile::open(pack, BinaryFile::Mode::read_write_create, file);
  if (!error) error = file.truncate(length);
  if (!error) error = file.sync();
  if (error) {
    return fail("cutting " + pack.string() + " back to " + std::to_string(length) +
                " bytes: " + error.message());
  }
  return {};
}

// Gives each pack the record names its length from before the apply, deleting one the apply
// created; but never below the last byte that the index in place (by now the one from before
// the apply) refers to, whatever the record says.
Result<void> cut_packs_back(const fs::path& folder, const PatchUndo& undo, FileOps& ops) {
  if (undo.pack_lengths.empty()) return {};
  auto index = read_data_index(folder);
  if (!index) return fail(index.error());
  const PackExtents in_use = pack_extents(*index);
  for (const auto& [pack, length] : undo.pack_lengths) {
    const fs::path path = folder / pack_file_name(pack);
    const std::uint64_t floor = in_use[pack].end;
    LAUNCHER_TRY(!length && floor == 0 ? remove_file(path, ops)
                                       : cut_back(path, std::max(length.value_or(0), floor)));
  }
  return {};
}

Result<void> remove_successors(const fs::path& folder, FileOps& ops) {
  LAUNCHER_TRY(remove_file(data_index_temp_path(folder), ops));
  LAUNCHER_TRY(remove_file(local_patch_manifest_temp_path(folder), ops));
  return remove_file(checked_record_temp_path(folder / kUndoName), ops);
}

Result<void> roll_back(const fs::path& folder, const PatchUndo& undo, FileOps& ops) {
  if (undo.backups) {
    LAUNCHER_TRY(put_back(undo.backups->index, folder / kDataIndexFileName, ops));
    LAUNCHER_TRY(put_back(undo.backups->record, folder / kLocalPatchManifestFileName, ops));
  }
  LAUNCHER_TRY(cut_packs_back(folder, undo, ops));
  LAUNCHER_TRY(remove_successors(folder, ops));
  return retire_journal(folder / kUndoName, ops);
}

// Both successors were renamed into place (the index first, each successor gone once it is)
// while the index backup is still there: the apply only lacks its commit. No undo takes both
// files back, so no state ever holds the old index beside the new record.
bool swapped_both(const fs::path& folder, const std::optional<fs::path>& index_backup) {
  return index_backup && metadata_available(*index_backup) &&
         !metadata_available(data_index_temp_path(folder)) &&
         !metadata_available(local_patch_manifest_temp_path(folder));
}

bool same_bytes(const fs::path& a, const fs::path& b) {
  auto first = read_file_bytes(a);
  auto second = read_file_bytes(b);
  return first && second && *first == *second;
}

// Without a record to trust, no pack is cut: what the apply appended stays as a tail that no
// index refers to, for the next repack. The index and the record go by the files: the index
// successor is written before the record's and renamed into place before it, and an undo puts
// the index backup back before it removes the successors. So while the index successor waits,
// neither was swapped; when only the record's waits and the index in place is not its backup,
// the index was swapped and the record follows it; otherwise both are of one level already.
Result<void> settle_without_record(const fs::path& folder, FileOps& ops) {
  const fs::path record_temp = local_patch_manifest_temp_path(folder);
  if (!metadata_available(data_index_temp_path(folder)) && metadata_available(record_temp)) {
    const fs::path index = folder / kDataIndexFileName;
    const auto index_backup = newest_backup_of(index);
    if (index_backup && !same_bytes(index, *index_backup)) {
      LAUNCHER_TRY(rename_if_present(record_temp, folder / kLocalPatchManifestFileName, ops));
    }
  }
  LAUNCHER_TRY(remove_successors(folder, ops));
  return retire_journal(folder / kUndoName, ops);
}

Error undo_failure(const fs::path& folder, const std::string& cause) {
  return fail("Failed to undo the interrupted patch in " + folder.string() + ": " + cause);
}

}  // namespace

Result<void> write_patch_undo(const fs::path& client_folder, const PatchUndo& undo, FileOps& ops) {
  const fs::path path = client_folder / kUndoName;
  if (auto written = write_checked_record(path, undo_text(undo), ops); !written) {
    return fail("Failed to write the patch undo record " + path.string() + ": " + written.error());
  }
  return {};
}

Result<void> commit_patch(const fs::path& client_folder, const PatchUndo& undo, FileOps& ops) {
  if (auto retired = retire_journal(client_folder / kUndoName, ops); !retired) {
    return fail("Failed to complete the patch in " + client_folder.string() + ": " +
                retired.error());
  }
  if (undo.backups) {
    cleanup_optional_backup(undo.backups->index, ops);
    cleanup_optional_backup(undo.backups->record, ops);
  }
  return {};
}

Result<void> undo_patch(const fs::path& client_folder, const PatchUndo& undo, FileOps& ops) {
  auto undone = roll_back(client_folder, undo, ops);
  if (!undone) return undo_failure(client_folder, undone.error());
  return {};
}

bool patch_left_behind(const fs::path& client_folder) {
  const fs::path path = client_folder / kUndoName;
  return name_taken(path) || name_taken(checked_record_temp_path(path));
}

Result<void> undo_interrupted_patch(const fs::path& client_folder, FileOps& ops) {
  const fs::path path = client_folder / kUndoName;
  if (!name_taken(path)) {
    (void)ops.remove(checked_record_temp_path(path));
    return {};
  }
  auto read = read_trusted_record<PatchUndo>(
      path, kMaxUndoBytes, "an undo record",
      [&](const std::string& body) { return parse_undo(client_folder, body); });
  if (!read) return undo_failure(client_folder, "reading " + path.string() + ": " + read.error());
  const std::optional<PatchUndo>& undo = read->record;
  if (!undo) {
    // A record from before records carried a digest is no more trusted than a damaged one.
    if (auto settled = settle_without_record(client_folder, ops); !settled) {
      return undo_failure(client_folder, "the patch undo record " + path.string() +
                                             " is damaged: " + read->damage + "; " +
                                             settled.error());
    }
    return {};
  }
  if (undo->backups && swapped_both(client_folder, undo->backups->index)) {
    return commit_patch(client_folder, *undo, ops);
  }
  return undo_patch(client_folder, *undo, ops);
}

}  // namespace launcher
