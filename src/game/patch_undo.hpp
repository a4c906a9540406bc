// The patch apply's undo record. The apply never writes over bytes that the index refers to: it
// appends every patch file to its pack and then swaps the new index and local patch record in,
// two renames. So all a cut-short apply must take back is the packs' growth and whichever of
// the two renames happened. Before the first pack is written, the apply records each pack's
// length; once the backups of the index and record exist, it adds them. Each version of the
// record carries its digest and arrives whole, by a rename (checked_record.hpp). The second
// rename is the apply's point of no return: until then the next command that opens the folder
// undoes the apply, and a failing apply undoes itself the same way; after it, deleting the
// record completes the apply.
//
// Callers keep every other job out of the folder (client_folder_lock.hpp).
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>

#include "game/file_ops.hpp"
#include "lib/result.hpp"

namespace launcher {

struct PatchUndo {
  // Each pack the apply writes, with its length before; nothing for a pack it creates.
  std::map<std::uint8_t, std::optional<std::uint64_t>> pack_lengths;
  // Set once the index and record are about to be swapped: their backups, each absent when
  // the file itself was.
  struct Backups {
    std::optional<std::filesystem::path> index;
    std::optional<std::filesystem::path> record;
  };
  std::optional<Backups> backups;
};

// Writes and syncs the record, or replaces it in one rename with one that names the backups.
Result<void> write_patch_undo(const std::filesystem::path& client_folder, const PatchUndo& undo,
                              FileOps& ops = real_file_ops());

// After both swaps: deletes the record, then the backups (a backup that stays goes with the
// next command).
Result<void> commit_patch(const std::filesystem::path& client_folder, const PatchUndo& undo,
                          FileOps& ops = real_file_ops());

// Puts the index and record back from their backups, cuts the packs back to their lengths
// (deleting created ones) but never under an entry of the index put back, removes the
// successors, then the record. A step that fails leaves the record for the next attempt.
Result<void> undo_patch(const std::filesystem::path& client_folder, const PatchUndo& undo,
                        FileOps& ops = real_file_ops());

// True when an undo record, or one being written, is in the folder: what undo_interrupted_patch
// acts on. Reads only.
bool patch_left_behind(const std::filesystem::path& client_folder);

// For the settle step: undoes the apply that a record left in the folder shows was cut short,
// or completes it when both files were swapped in already. A record that fails its check (or an
// earlier launcher's, which has no digest) is not acted on: the index and record are kept or
// completed as the files beside it show, and no pack is cut.
Result<void> undo_interrupted_patch(const std::filesystem::path& client_folder,
                                    FileOps& ops = real_file_ops());

}  // namespace launcher
