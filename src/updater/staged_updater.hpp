// The new updater that an install sets aside as "updater.new" beside the running one, and the
// finishing of its replacement when that was cut short. Shared by the launcher and the updater.
#pragma once

#include <filesystem>
#include <string_view>

#include "lib/result.hpp"

namespace launcher {

inline constexpr std::string_view kStagedUpdaterFileName = "updater.new";

enum class StagedUpdater { complete, missing, not_a_regular_file, not_own };

// Whether `staged` can be put in place as the updater, never following a link. The updater
// writes it under another name, puts it on the disk and only then renames it to "updater.new":
// a regular file of this user's own under that name is complete.
StagedUpdater inspect_staged_updater(const std::filesystem::path& staged);

// Finishes a replacement of the updater in `folder` that was cut short: when no updater is there
// but a complete staged one is, renames it to the updater's name. Answers whether it did; fails
// with the system's text when the rename fails.
Result<bool> finish_updater_replacement(const std::filesystem::path& folder);

}  // namespace launcher
