#include <system_error>

#include "updater/staged_updater.hpp"

namespace launcher {

// No owner is compared: the updater runs elevated, so its files belong to the administrators
// rather than to the user whose launcher finishes the replacement; the install folder's access
// list decides who can write there.
StagedUpdater inspect_staged_updater(const std::filesystem::path& staged) {
  std::error_code error;
  const std::filesystem::file_status status = std::filesystem::symlink_status(staged, error);
  if (!std::filesystem::exists(status)) return StagedUpdater::missing;
  if (!std::filesystem::is_regular_file(status)) return StagedUpdater::not_a_regular_file;
  return StagedUpdater::complete;
}

}  // namespace launcher
