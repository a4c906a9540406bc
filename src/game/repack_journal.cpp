#include "game/repack_journal.hpp"

#include <algorithm>
#include <sstream>

#include "game/checked_record.hpp"
#include "game/data_index.hpp"
#include "game/file_bytes.hpp"
#include "game/file_swap.hpp"
#include "game/local_patch_manifest.hpp"
#include "game/pack_extents.hpp"
#include "game/repack_pack_job.hpp"
#include "game/settle_steps.hpp"

namespace launcher {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kJournalName = "data.000.repack.journal";
constexpr std::string_view kUndoName = "data.000.repack.undo";
constexpr std::string_view kHeader = "greyhollows-repack-journal 2";
// Far more than a journal of eight packs and a backup takes; a larger file is not one.
constexpr std::uintmax_t kMaxJournalBytes = 4096;

fs::path pack_path(const fs::path& folder, std::uint8_t pack) {
  return folder / pack_file_name(pack);
}

// The files a job writes before it swaps anything in: none is ever the only copy of anything.
std::vector<fs::path> unfinished_temporaries(const fs::path& folder) {
  std::vector<fs::path> paths;
  for (std::uint8_t pack = 1; pack <= kPackCount; ++pack) {
    paths.push_back(repacked_pack_path(folder, pack));
  }
  paths.push_back(data_index_temp_path(folder));
  paths.push_back(local_patch_manifest_temp_path(folder));
  paths.push_back(checked_record_temp_path(folder / kJournalName));
  return paths;
}

std::string journal_text(const RepackJournal& journal) {
  std::string text = std::string(kHeader) + "\nindex-backup";
  if (journal.index_backup) text += " " + journal.index_backup->filename().string();
  text += "\npacks";
  for (std::uint8_t pack : journal.packs) text += " " + std::to_string(pack);
  return text + "\nend\n";
}

// The journal's text after its digest was checked; nothing when it is no journal of this format.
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

// A pack's length, or the "measuring ..." text.
Result<std::uintmax_t> measured(const fs::path& pack) {
  std::error_code error;
  const auto size = fs::file_size(pack, error);
  if (error) return fail("measuring " + pack.string() + ": " + error.message());
  return size;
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

// Without a journal to trust, the files show the packs to finish: the index in place is the new
// one (its successor is gone), and each pack it uses must have waiting beside it, or be, a
// rebuilt pack laid out as that index says. A rebuilt pack or old copy of a pack the index does
// not use fits no repack. The failure text says what does not fit.
Result<RepackJournal> packs_to_finish(const fs::path& folder) {
  auto index = read_data_index(folder);
  if (!index) return fail(index.error());
  const PackExtents needed = pack_extents(*index);
  RepackJournal journal;
  for (std::uint8_t pack = 1; pack <= kPackCount; ++pack) {
    const fs::path rebuilt = repacked_pack_path(folder, pack);
    const bool waiting = metadata_available(rebuilt);
    const bool swapped = metadata_available(repack_backup_path(folder, pack));
    if (!needed[pack].used) {
      if (waiting || swapped) {
        return fail("data.000 uses no entry of " + pack_path(folder, pack).string() +
                    " beside which a rebuilt pack or its old copy lies");
      }
      continue;
    }
    const fs::path candidate = waiting ? rebuilt : pack_path(folder, pack);
    auto size = measured(candidate);
    if (!size) return std::move(size).take_error();
    if (!needed[pack].compact) {
      return fail("data.000 does not lay " + pack_path(folder, pack).string() +
                  " out as a repack does");
    }
    if (*size != needed[pack].total) {
      return fail(candidate.string() + " holds " + std::to_string(*size) +
                  " bytes where data.000 uses " + std::to_string(needed[pack].total));
    }
    if (waiting || swapped) journal.packs.push_back(pack);
  }
  return journal;
}

// Without an undo journal to trust, the files show what to put back: the old index is its
// backup while that is still there (the undo moves it back first), else the index in place;
// each pack's old file is its ".repack.bak" while that is there, else the pack in place. Every
// entry of the old index must lie within its old pack.
Result<RepackJournal> packs_to_put_back(const fs::path& folder) {
  RepackJournal journal{newest_backup_of(folder / kDataIndexFileName), {}};
  auto index =
      journal.index_backup ? read_data_index_file(*journal.index_backup) : read_data_index(folder);
  if (!index) return fail(index.error());
  const PackExtents needed = pack_extents(*index);
  for (std::uint8_t pack = 1; pack <= kPackCount; ++pack) {
    const fs::path old_copy = repack_backup_path(folder, pack);
    const bool swapped = metadata_available(old_copy);
    if (!needed[pack].used) {
      if (swapped) {
        return fail("the old index uses no entry of " + pack_path(folder, pack).string() +
                    " beside which an old copy lies");
      }
      continue;
    }
    const fs::path candidate = swapped ? old_copy : pack_path(folder, pack);
    auto size = measured(candidate);
    if (!size) return std::move(size).take_error();
    if (*size < needed[pack].end) {
      return fail(candidate.string() + " holds " + std::to_string(*size) +
                  " bytes where the old index uses " + std::to_string(needed[pack].end));
    }
    journal.packs.push_back(pack);
  }
  return journal;
}

// A journal that fails its check (or an earlier launcher's, which has no digest) is not acted
// on. Its name still tells how far the repack got: an undo was under way, or, while the index
// successor waits, no swap has begun (the index is swapped first), or the swaps are to finish.
Result<void> settle_without_journal(const fs::path& folder, std::string_view name,
                                    const std::string& damage, FileOps& ops) {
  const fs::path path = folder / name;
  if (name == kJournalName && metadata_available(data_index_temp_path(folder))) {
    // Nothing was replaced: what the repack wrote goes, the journal first so that a settle cut
    // short meets no journal beside a half-cleared folder.
    LAUNCHER_TRY(retire_journal(path, ops));
    remove_unfinished_temporaries(folder, ops);
    return {};
  }
  const bool undoing = name == kUndoName;
  auto journal = undoing ? packs_to_put_back(folder) : packs_to_finish(folder);
  if (!journal) {
    return fail("the repack journal " + path.string() + " is damaged: " + damage + "; " +
                journal.error() + ", so every file is left as it is.");
  }
  if (undoing) return roll_back(folder, *journal, ops);
  // roll_forward retires the journal under its own name.
  return roll_forward(folder, *journal, ops);
}

}  // namespace

Result<void> commit_repack_journal(const fs::path& client_folder, const RepackJournal& journal,
                                   FileOps& ops) {
  const fs::path path = client_folder / kJournalName;
  // The folder sync after the rename also makes the names of the successors and the backup
  // durable.
  if (auto written = write_checked_record(path, journal_text(journal), ops); !written) {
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
  for (const fs::path& path : unfinished_temporaries(client_folder)) (void)ops.remove(path);
}

bool repack_left_behind(const fs::path& client_folder) {
  auto paths = unfinished_temporaries(client_folder);
  paths.push_back(client_folder / kJournalName);
  paths.push_back(client_folder / kUndoName);
  return std::ranges::any_of(paths, name_taken);
}

Result<void> settle_interrupted_repack(const fs::path& client_folder, FileOps& ops) {
  for (std::string_view name : {kUndoName, kJournalName}) {
    const fs::path path = client_folder / name;
    // A link that leads nowhere where a journal stood is a damaged journal, not none.
    if (!name_taken(path)) continue;
    auto read = read_trusted_record<RepackJournal>(
        path, kMaxJournalBytes, "a repack journal",
        [&](const std::string& body) { return parse_journal(client_folder, body); });
    if (!read)
      return settle_failure(client_folder, "reading " + path.string() + ": " + read.error());
    const std::optional<RepackJournal>& journal = read->record;
    auto settled = !journal ? settle_without_journal(client_folder, name, read->damage, ops)
                   : name == kUndoName ? roll_back(client_folder, *journal, ops)
                                       : roll_forward(client_folder, *journal, ops);
    if (!settled) return settle_failure(client_folder, settled.error());
    return {};
  }
  remove_unfinished_temporaries(client_folder, ops);
  return {};
}

}  // namespace launcher
