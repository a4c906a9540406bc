/*
 * Completes an interrupted updater swap by renaming the staged file, but only into an empty place.
 */
#include "updater/staged_updater.hpp"

#include <system_error>

#include "platform/executable_path.hpp"

namespace launcher {

namespace fs = std::filesystem;

Result<bool> finish_updater_replacement(const fs::path& folder) {
  const fs::path updater = folder / kUpdaterExecutableName;
  std::error_code error;
  // A dangling link or a failed lookup is not not_found either, so both leave everything
  // untouched.
  if (fs::symlink_status(updater, error).type() != fs::file_type::not_found) return false;
  const fs::path staged = folder / kStagedUpdaterFileName;
  if (inspect_staged_updater(staged) != StagedUpdater::complete) return false;
  fs::rename(staged, updater, error);
  if (error) return fail(error.message());
  return true;
}

}  // namespace launcher
