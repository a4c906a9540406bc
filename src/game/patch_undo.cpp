#include "game/patch_undo.hpp"

#include <sstream>
#include <string>

#include "game/binary_file.hpp"
#include "game/data_index.hpp"
#include "game/file_bytes.hpp"
#include "game/file_swap.hpp"
#include "game/local_patch_manifest.hpp"
#include "game/settle_steps.hpp"

namespace launcher {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kUndoName = "data.000.patch.undo";
constexpr std::string_view kUndoTempName = "data.000.patch.undo.tmp";
constexpr std::string_view kHeader = "greyhollows-patch-undo 1";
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

// A record cut short while its first version was written (before any pack grew) reads as
// nothing; its later version only ever arrives whole, by a rename.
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

Result<void> roll_back(const fs::path& folder, const PatchUndo& undo, FileOps& ops) {
  if (undo.backups) {
    LAUNCHER_TRY(put_back(undo.backups->index, folder / kDataIndexFileName, ops));
    LAUNCHER_TRY(put_back(undo.backups->record, folder / kLocalPatchManifestFileName, ops));
  }
  for (const auto& [pack, length] : undo.pack_lengths) {
    const fs::path path = folder / pack_file_name(pack);
    LAUNCHER_TRY(length ? cut_back(path, *length) : remove_file(path, ops));
  }
  LAUNCHER_TRY(remove_file(data_index_temp_path(folder), ops));
  LAUNCHER_TRY(remove_file(local_patch_manifest_temp_path(folder), ops));
  LAUNCHER_TRY(remove_file(folder / kUndoTempName, ops));
  return retire_journal(folder / kUndoName, ops);
}

Error undo_failure(const fs::path& folder, const std::string& cause) {
  return fail("Failed to undo the interrupted patch in " + folder.string() + ": " + cause);
}

}  // namespace

Result<void> write_patch_undo(const fs::path& client_folder, const PatchUndo& undo, FileOps& ops) {
  const fs::path path = client_folder / kUndoName;
  const fs::path written_at = undo.backups ? client_folder / kUndoTempName : path;
  auto written = write_new_file_synced(written_at, undo_text(undo));
  if (written && written_at != path) {
    if (auto error = ops.rename(written_at, path)) written = fail(error.message());
  }
  if (written) written = sync_path(client_folder);
  if (!written) {
    (void)ops.remove(written_at);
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

Result<void> undo_interrupted_patch(const fs::path& client_folder, FileOps& ops) {
  const fs::path path = client_folder / kUndoName;
  if (!metadata_available(path)) {
    (void)ops.remove(client_folder / kUndoTempName);
    return {};
  }
  // A record cut short was written before anything else: undoing nothing removes the rest.
  PatchUndo undo;
  std::error_code error;
  if (fs::file_size(path, error) <= kMaxUndoBytes && !error) {
    auto text = read_file_bytes(path);
    if (!text) return undo_failure(client_folder, "reading " + path.string() + ": " + text.error());
    undo = parse_undo(client_folder, *text).value_or(PatchUndo{});
  }
  return undo_patch(client_folder, undo, ops);
}

}  // namespace launcher
