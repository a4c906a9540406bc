#include "game/file_swap.hpp"

#include <algorithm>
#include <chrono>
#include <string>
#include <system_error>

#include "game/file_bytes.hpp"

namespace launcher {
namespace {

namespace fs = std::filesystem;

std::string valid_utf8_file_name(const fs::path& path) {
  // u8string() throws on names that are not valid in the native encoding.
  try {
    auto name = path.filename().u8string();
    return std::string(name.begin(), name.end());
  } catch (const std::exception&) {
    return {};
  }
}

}  // namespace

fs::path folder_of(const fs::path& path) {
  return path.has_parent_path() ? path.parent_path() : fs::path(".");
}

Result<std::optional<fs::path>> backup_file(const fs::path& path, FileOps& ops) {
  if (!metadata_available(path)) return std::optional<fs::path>{};
  const std::string name = valid_utf8_file_name(path);
  if (name.empty()) return fail("Unable to determine filename for " + path.string() + ".");
  const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
  if (since_epoch.count() < 0) {
    return fail(
        "System clock is before UNIX epoch: the clock reads " +
        std::to_string(-std::chrono::duration_cast<std::chrono::nanoseconds>(since_epoch).count()) +
        " ns before 1970-01-01");
  }
  const auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(since_epoch).count();
  const fs::path backup = path.parent_path() / (name + "." + std::to_string(nanos) + ".bak");
  (void)ops.remove(backup);
  // A backup is only worth having when it survives a power cut as well as the swap does.
  std::string error;
  if (auto copy_error = ops.copy_file(path, backup)) {
    error = copy_error.message();
  } else if (auto synced = sync_path(backup); !synced) {
    error = synced.error();
  } else {
    return std::optional<fs::path>{backup};
  }
  (void)ops.remove(backup);
  return fail("Failed to back up " + path.string() + " to " + backup.string() + ": " + error);
}

Result<void> replace_file_with_temp(const fs::path& target, const fs::path& temp, FileOps& ops) {
  // One rename over the target instead of delete-then-rename: the target is never missing.
  if (auto error = ops.rename(temp, target)) {
    return fail("failed to rename temporary file into place: " + error.message());
  }
  // The rename only lasts through a power cut once the folder's entries are on the disk.
  if (auto synced = sync_path(folder_of(target)); !synced) {
    return fail("failed to sync the folder after renaming the temporary file into place: " +
                synced.error());
  }
  return {};
}

void restore_optional_backup(const std::optional<fs::path>& backup, const fs::path& target,
                             FileOps& ops) {
  if (!backup) {
    (void)ops.remove(target);
    return;
  }
  // Moving the backup back is one step and leaves no backup behind; when it fails the
  // backup stays, as it may hold the only copy of the previous content.
  if (!ops.rename(*backup, target)) (void)sync_path(folder_of(target));
}

void restore_replacement(const PendingReplacement& replacement, FileOps& ops) {
  restore_optional_backup(replacement.backup, replacement.target, ops);
}

void cleanup_optional_backup(const std::optional<fs::path>& backup, FileOps& ops) {
  if (backup) (void)ops.remove(*backup);
}

bool is_backup_name_of(const fs::path& target, std::string_view name) {
  const std::string prefix = target.filename().string() + ".";
  constexpr std::string_view suffix = ".bak";
  if (name.size() <= prefix.size() + suffix.size() || !name.starts_with(prefix) ||
      !name.ends_with(suffix)) {
    return false;
  }
  const std::string_view stamp =
      name.substr(prefix.size(), name.size() - prefix.size() - suffix.size());
  return std::all_of(stamp.begin(), stamp.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::optional<fs::path> newest_backup_of(const fs::path& target) {
  std::optional<fs::path> newest;
  std::string newest_name;
  std::error_code error;
  for (const auto& item : fs::directory_iterator(folder_of(target), error)) {
    std::string name = item.path().filename().string();
    if (!is_backup_name_of(target, name)) continue;
    // The stamps are decimal without leading zeros: a longer one is a later one.
    if (!newest || name.size() > newest_name.size() ||
        (name.size() == newest_name.size() && name > newest_name)) {
      newest = item.path();
      newest_name = std::move(name);
    }
  }
  return newest;
}

void remove_backups_of(const fs::path& target, FileOps& ops) {
  std::error_code error;
  for (const auto& item : fs::directory_iterator(folder_of(target), error)) {
    if (is_backup_name_of(target, item.path().filename().string())) (void)ops.remove(item.path());
  }
}

Result<void> replace_patch_files(const std::vector<PendingReplacement>& replacements,
                                 FileOps& ops) {
  for (std::size_t done = 0; done < replacements.size(); ++done) {
    const PendingReplacement& current = replacements[done];
    auto replaced = replace_file_with_temp(current.target, current.temp, ops);
    if (replaced) continue;
    restore_replacement(current, ops);
    for (std::size_t i = done; i-- > 0;) restore_replacement(replacements[i], ops);
    return fail("Failed to replace " + current.target.string() + ": " + replaced.error() +
                ". Restored previously replaced patch files from backup.");
  }
  for (const PendingReplacement& replacement : replacements) {
    cleanup_optional_backup(replacement.backup, ops);
  }
  return {};
}

}  // namespace launcher
