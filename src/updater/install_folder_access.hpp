// Whether this account can replace the launcher's files where they are installed. The updater
// runs with the launcher's rights: an install that it can never finish would only leave the
// player without a launcher, so the launcher asks before it downloads anything.
#pragma once

#include <filesystem>
#include <vector>

#include "lib/result.hpp"

namespace launcher {

// Succeeds when this account can create files in `folder` and rename over each of `files` (paths
// of entries in it, never followed when they are links; a missing one needs only the folder).
// Fails with the cause: the operating system's text ("Permission denied", "Read-only file
// system"), or the file that another user keeps. Creates nothing that stays behind.
Result<void> check_files_replaceable(const std::filesystem::path& folder,
                                     const std::vector<std::filesystem::path>& files);

}  // namespace launcher
