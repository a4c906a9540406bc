#include "game/repack_journal.hpp"

#include <sstream>

#include "game/data_index.hpp"
#include "game/file_bytes.hpp"
#include "game/file_swap.hpp"
#include "game/local_patch_manifest.hpp"
#include "game/repack_pack_job.hpp"
#include "game/settle_steps.hpp"

namespace launcher {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kJournalName = "data.000.repack.journal";
constexpr std::string_view kUndoName = "data.000.repack.undo";
constexpr std::string_view kHeader = "greyhollows-repack-journal 1";

fs::path pack_path(const fs::path& folder, std::uint8_t pack) {
  return folder / pack_file_name(pack);
}

std::string journal_text(const RepackJournal& journal) {
  std::string text = std::string(kHeader) + "\nindex-backup";
  if (journal.index_backup) text += " " + journal.index_backup->filename().string();
  text += "\npacks";
  for (std::uint8_t pack : journal.packs) text += " " + std::to_string(pack);
  return text + "\nend\n";
}

// A journal cut short while it was written (before any swap began) reads as nothing.
std::optional<RepackJournal> parse_journal(const fs::path& folder, const std::string& text) {
  std::istringstream lines(text);
  std::string header, backup_line, packs_line, end;
  if (!std::getline(lines, header) || header != kHeader || !std::getline(lines, backup_line) ||
      !std::getline(lines, packs_line) || !std::getline(lines, end) || end != "end") {
    return std::nullopt;
  }
  RepackJournal journal;
  std::istringstream backup_words(backup_line), pack_words(packs_line);
  std::string word;
  if (!(backup_words >> word) || word != "index-backup") return std::nullopt;
  if (backup_words >> word) {
    // Only ever a backup of the index: the roll-back moves it over "data.000".
    if (!is_backup_name_of(folder / kDataIndexFileName, word)) return std::nullopt;
    journal.index_backup = folder / word;
  }
  if (!(pack_words >> word) || word != "packs") return std::nullopt;
  for (unsigned pack = 0; pack_words >> pack;) {
    if (pack < 1 || pack > kPackCount) return std::nullopt;
    journal.packs.push_back(static_cast<std::uint8_t>(pack));
  }
  if (!pack_words.eof()) return std::nullopt;
  return journal;
}

Error settle_failure(const fs::path& folder, const std::string& cause) {
  return fail("Failed to complete the interrupted repack in " + folder.string() + ": " + cause);
}

// Every successor is in place: the backups go, then the journal.
Result<void> drop_backups(const fs::path& folder, const RepackJournal& journal, FileOps& ops) {
  if (auto synced = sync_path(folder); !synced)
    return fail("syncing the folder: " + synced.error());
  if (journal.index_backup) LAUNCHER_TRY(remove_file(*journal.index_backup, ops));
  for (std::uint8_t pack : journal.packs) {
    LAUNCHER_TRY(remove_file(repack_backup_path(folder, pack), ops));
  }
  return retire_journal(folder / kJournalName, ops);
}

Result<void> roll_forward(const fs::path& folder, const RepackJournal& journal, FileOps& ops) {
  LAUNCHER_TRY(rename_if_present(data_index_temp_path(folder), folder / kDataIndexFileName, ops));
  for (std::uint8_t pack : journal.packs) {
    LAUNCHER_TRY(rename_if_present(repacked_pack_path(folder, pack), pack_path(folder, pack), ops));
  }
  return drop_backups(folder, journal, ops);
}

Result<void> roll_back(const fs::path& folder, const RepackJournal& journal, FileOps& ops) {
  if (journal.index_backup) {
    LAUNCHER_TRY(rename_if_present(*journal.index_backup, folder / kDataIndexFileName, ops));
  }
  for (std::uint8_t pack : journal.packs) {
    LAUNCHER_TRY(rename_if_present(repack_backup_path(folder, pack), pack_path(folder, pack), ops));
    // A backup that is a second link of the pack itself is left by a rename onto the same file.
    LAUNCHER_TRY(remove_file(repack_backup_path(folder, pack), ops));
    LAUNCHER_TRY(remove_file(repacked_pack_path(folder, pack), ops));
  }
  LAUNCHER_TRY(remove_file(data_index_temp_path(folder), ops));
  return retire_journal(folder / kUndoName, ops);
}

}  // namespace

Result<void> commit_repack_journal(const fs::path& client_folder, const RepackJournal& journal) {
  const fs::path path = client_folder / kJournalName;
  // The folder sync also makes the names of the successors and the backup durable.
  auto written = write_new_file_synced(path, journal_text(journal));
  if (written) written = sync_path(client_folder);
  if (!written) {
    (void)real_file_ops().remove(path);
    return fail("Failed to write the repack journal " + path.string() + ": " + written.error());
  }
  return {};
}

Result<void> finish_repack(const fs::path& client_folder, const RepackJournal& journal,
                           FileOps& ops) {
  auto dropped = drop_backups(client_folder, journal, ops);
  if (!dropped) return settle_failure(client_folder, dropped.error());
  return {};
}

Result<void> undo_repack(const fs::path& client_folder, const RepackJournal& journal,
                         FileOps& ops) {
  if (auto error = ops.rename(client_folder / kJournalName, client_folder / kUndoName)) {
    return settle_failure(client_folder, "marking the repack for undo: " + error.message());
  }
  if (auto synced = sync_path(client_folder); !synced) {
    return settle_failure(client_folder, "syncing the folder: " + synced.error());
  }
  auto undone = roll_back(client_folder, journal, ops);
  if (!undone) return settle_failure(client_folder, undone.error());
  return {};
}

void remove_unfinished_temporaries(const fs::path& client_folder, FileOps& ops) {
  for (std::uint8_t pack = 1; pack <= kPackCount; ++pack) {
    (void)ops.remove(repacked_pack_path(client_folder, pack));
  }
  (void)ops.remove(data_index_temp_path(client_folder));
  (void)ops.remove(local_patch_manifest_temp_path(client_folder));
}

Result<void> settle_interrupted_repack(const fs::path& client_folder, FileOps& ops) {
  for (std::string_view name : {kUndoName, kJournalName}) {
    const fs::path path = client_folder / name;
    if (!metadata_available(path)) continue;
    auto text = read_file_bytes(path);
    if (!text)
      return settle_failure(client_folder, "reading " + path.string() + ": " + text.error());
    auto journal = parse_journal(client_folder, *text);
    if (!journal) break;  // cut short before the first swap: nothing was replaced yet
    auto settled = name == kUndoName ? roll_back(client_folder, *journal, ops)
                                     : roll_forward(client_folder, *journal, ops);
    if (!settled) return settle_failure(client_folder, settled.error());
    return {};
  }
  remove_unfinished_temporaries(client_folder, ops);
  (void)ops.remove(client_folder / kJournalName);
  return {};
}

}  // namespace launcher
