// Swapping successor files (written under temporary names) into place, with time-stamped
// backup copies and rollback. Everything runs on the caller's thread; nothing is locked.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

#include "game/file_ops.hpp"
#include "lib/result.hpp"

namespace launcher {

struct PendingReplacement {
  std::filesystem::path target;
  std::filesystem::path temp;
  std::optional<std::filesystem::path> backup;  // absent when the target did not exist
};

// The folder that holds `path` ("." for a bare file name).
std::filesystem::path folder_of(const std::filesystem::path& path);

// Copies `path` to "{name}.{nanoseconds since 1970}.bak" beside it. No backup (and nothing
// created) when the file's metadata cannot be obtained. The copy is synced to the disk; a copy
// that fails is removed.
Result<std::optional<std::filesystem::path>> backup_file(const std::filesystem::path& path,
                                                         FileOps& ops = real_file_ops());

// Puts `temp` at `target` in one step (rename over the target), so the target never goes
// missing, and syncs the folder so that the new name survives a power cut. The message starts
// lower-case: callers embed it in their own sentence.
Result<void> replace_file_with_temp(const std::filesystem::path& target,
                                    const std::filesystem::path& temp,
                                    FileOps& ops = real_file_ops());

// Put the target back as it was before the swap: the backup moves back over it, or, without
// a backup, the target is deleted. Failures are ignored; a backup that cannot be moved back
// stays, since it may hold the only copy.
void restore_replacement(const PendingReplacement& replacement, FileOps& ops = real_file_ops());
void restore_optional_backup(const std::optional<std::filesystem::path>& backup,
                             const std::filesystem::path& target, FileOps& ops = real_file_ops());

// Deletes the backup if there is one, ignoring a failure.
void cleanup_optional_backup(const std::optional<std::filesystem::path>& backup,
                             FileOps& ops = real_file_ops());

// True when `name` is a file name that backup_file gives a backup of `target`.
bool is_backup_name_of(const std::filesystem::path& target, std::string_view name);

// The latest backup of `target` that backup_file made and that is still there, if any.
std::optional<std::filesystem::path> newest_backup_of(const std::filesystem::path& target);

// Deletes every backup of `target` that backup_file made, ignoring failures. Only for a folder
// that no journal or undo record needs them for any more.
void remove_backups_of(const std::filesystem::path& target, FileOps& ops = real_file_ops());

// Swaps every replacement in list order; on the first failure restores it and every one
// already done (last first) and stops. On success deletes every backup.
Result<void> replace_patch_files(const std::vector<PendingReplacement>& replacements,
                                 FileOps& ops = real_file_ops());

}  // namespace launcher
