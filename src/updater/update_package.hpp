// Names and addresses of one self-update: where the package goes, where the updater is, and
// the address the package is fetched from.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "lib/result.hpp"

namespace launcher {

// "{version}-{seconds since 1970}-portable-update.zip" in the user's private update folder of
// `identifier` (see private_update_folder), which it creates. Fails with the operating system's
// or the clock's text alone, or the reason the folder was refused. `version` must be a valid
// semantic version (it then is a plain file-name part).
Result<std::filesystem::path> temp_update_path(std::string_view version,
                                               std::string_view identifier);

// Removes every package file of any version that earlier installs left beside `package`, whole
// or cut short (the updater removes a package only once it is installed), so that the folder
// holds no package but the one being installed. Only regular files named as temp_update_path
// names them are removed, never through a link; one that cannot be removed stays.
void remove_earlier_packages(const std::filesystem::path& package);

// The updater program beside the launcher's executable.
std::filesystem::path updater_binary_path(const std::filesystem::path& executable);

// `url`, then "&" or "?" as it already has a query or not, then "ver=" and the digest trimmed
// of surrounding white space (case kept, not escaped).
std::string cache_busted_update_url(std::string_view url, std::string_view sha256);

}  // namespace launcher
