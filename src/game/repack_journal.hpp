// The repack's roll-forward journal. The repack swaps the new index and up to eight rebuilt
// packs in with separate renames, and a kill between two of them would leave offsets pointing
// into old packs. So, once every successor file is complete and synced, the repack writes a
// journal naming them and syncs it before the first swap: from then on a repack that was cut
// short is finished (every successor still waiting is renamed into place) by the next command
// that opens the folder. Rolling forward needs no copy of anything and cannot meet a full
// disk. A swap that fails while the repack runs is undone instead: the journal is first renamed
// to its undo name, so that a kill during the undo leads to the undo being completed too.
//
// Callers hold the client folder's lock (client_folder_lock.hpp).
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "game/file_ops.hpp"
#include "lib/result.hpp"

namespace launcher {

struct RepackJournal {
  std::optional<std::filesystem::path> index_backup;  // the backup copy of "data.000"
  std::vector<std::uint8_t> packs;                    // the packs with a rebuilt successor
};

// Writes the journal with its digest, whole or not at all (checked_record.hpp): the point from
// which the repack is finished, not undone.
Result<void> commit_repack_journal(const std::filesystem::path& client_folder,
                                   const RepackJournal& journal, FileOps& ops = real_file_ops());

// After every swap succeeded: deletes the backups and then the journal.
Result<void> finish_repack(const std::filesystem::path& client_folder, const RepackJournal& journal,
                           FileOps& ops = real_file_ops());

// After a swap failed: puts the index and every pack back from their backups and deletes the
// rebuilt files, then the journal. A step that fails leaves the journal for the next attempt.
Result<void> undo_repack(const std::filesystem::path& client_folder, const RepackJournal& journal,
                         FileOps& ops = real_file_ops());

// Deletes the rebuilt packs and the index and record successors that a job which ended early
// left behind; none of them is ever the only copy of anything.
void remove_unfinished_temporaries(const std::filesystem::path& client_folder,
                                   FileOps& ops = real_file_ops());

// True when a journal or an unfinished temporary is in the folder: what
// settle_interrupted_repack acts on. Reads only.
bool repack_left_behind(const std::filesystem::path& client_folder);

// What every command that opens the archive does first: finishes or undoes a repack that a
// journal shows was cut short, and otherwise removes unfinished temporaries. A journal that
// fails its check (or an earlier launcher's, which has no digest) is not acted on: the repack
// is finished or undone as the files show, once they fit together, or the settle stops with a
// message that names the journal and leaves every file as it is.
Result<void> settle_interrupted_repack(const std::filesystem::path& client_folder,
                                       FileOps& ops = real_file_ops());

}  // namespace launcher
