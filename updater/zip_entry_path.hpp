// The rule that keeps every entry of an update package inside the extraction folder.
#pragma once

#include <filesystem>
#include <string_view>

#include "lib/result.hpp"

namespace updater {

inline constexpr std::string_view kInvalidEntryPath = "Update package contains an invalid path";

// The entry's stored name as a relative path below the extraction folder, "/" and "\" both
// separating components, "." and ".." already resolved (so the result holds neither). Fails with
// "Update package contains an invalid path" for a NUL character, a drive ("C:"), a root ("/",
// "\", a network share) or a ".." that would climb above the top at any point of the name.
launcher::Result<std::filesystem::path> enclosed_entry_path(std::string_view name);

// True when the stored name marks a folder entry.
bool is_folder_entry(std::string_view name);

}  // namespace updater
