// Names and addresses of one self-update: where the package goes, where the updater is, and
// the address the package is fetched from.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "lib/result.hpp"

namespace launcher {

// "{version}-{seconds since 1970}-{process id}-portable-update.zip" in the user's private update
// folder of `identifier` (see private_update_folder), which it creates: the process id keeps the
// packages of launchers that download at the same second apart. Fails with the operating
// system's or the clock's text alone, or the reason the folder was refused. `version` must be a
// valid semantic version (it then is a plain file-name part).
Result<std::filesystem::path> temp_update_path(std::string_view version,
                                               std::string_view identifier);

// Removes the package files, of any version, that launchers which have since ended left beside
// `package` (a download cut short by a kill, or a package never handed over): the update folder
// is shared by every launcher of the user, so a package named with the id of a process that still
// runs, or without one, stays. Only regular files named as temp_update_path names them are
// removed, never through a link; one that cannot be removed stays.
void remove_packages_of_ended_launchers(const std::filesystem::path& package);

// The updater program beside the launcher's executable.
std::filesystem::path updater_binary_path(const std::filesystem::path& executable);

// `url`, then "&" or "?" as it already has a query or not, then "ver=" and the digest trimmed
// of surrounding white space (case kept, not escaped).
std::string cache_busted_update_url(std::string_view url, std::string_view sha256);

}  // namespace launcher
