// Putting the many files an install writes on the disk at once, before any of them replaces an
// old file: one flush of the whole disk costs far less than a sync of each file.
#pragma once

#include <filesystem>
#include <vector>

#include "lib/result.hpp"

namespace updater {

// Returns once every file of `files`, all written on the disk (file system) that holds `folder`,
// is on that disk. Linux flushes the whole disk in one step; Windows, which does that only for
// administrators, flushes each file. Fails with the system's text.
launcher::Result<void> flush_to_disk(const std::vector<std::filesystem::path>& files,
                                     const std::filesystem::path& folder);

}  // namespace updater
