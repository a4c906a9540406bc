/*
 * Provides repeatable file steps whose errors come back as text.
 */
#include "game/settle_steps.hpp"

#include "game/file_bytes.hpp"
#include "game/file_swap.hpp"

namespace launcher {

namespace fs = std::filesystem;

Result<void> rename_if_present(const fs::path& from, const fs::path& to, FileOps& ops) {
  if (!metadata_available(from)) return {};
  if (auto error = ops.rename(from, to)) {
    return fail("renaming " + from.string() + " to " + to.string() + ": " + error.message());
  }
  return {};
}

Result<void> remove_file(const fs::path& path, FileOps& ops) {
  if (auto error = ops.remove(path)) {
    return fail("removing " + path.string() + ": " + error.message());
  }
  return {};
}

Result<void> retire_journal(const fs::path& journal, FileOps& ops) {
  const fs::path folder = folder_of(journal);
  // Were the journal's deletion to reach the disk before the renames, a crash could lose a rename
  // with no record left to finish it.
  if (auto synced = sync_path(folder); !synced) {
    return fail("syncing the folder: " + synced.error());
  }
  // Should a crash undo this deletion, the journal is merely settled again, so the sync after it
  // may fail.
  LAUNCHER_TRY(remove_file(journal, ops));
  (void)sync_path(folder);
  return {};
}

}  // namespace launcher
