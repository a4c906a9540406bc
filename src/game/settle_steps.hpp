// The steps with which the next command finishes or undoes a job that was cut short. Each one
// that is already done is skipped, so a settle that is itself cut short can simply run again.
// Failures are "what failed: cause" texts for the caller's own sentence.
#pragma once

#include <filesystem>

#include "game/file_ops.hpp"
#include "lib/result.hpp"

namespace launcher {

// Renames `from` over `to` when `from` is still there.
Result<void> rename_if_present(const std::filesystem::path& from, const std::filesystem::path& to,
                               FileOps& ops);

// Removes a file; a missing one is no error. A file that stays keeps the journal alive, so the
// next command removes it again.
Result<void> remove_file(const std::filesystem::path& path, FileOps& ops);

// Deletes a journal or undo record once the folder's renames are on the disk.
Result<void> retire_journal(const std::filesystem::path& journal, FileOps& ops);

}  // namespace launcher
