// The files and folders that earlier runs of the updater left behind when they were cut short.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

#include "updater/package_rules.hpp"

namespace updater {

// The process id in the name of an extraction folder ("launcher-update-extract-{pid}" with the
// random ending create_private_folder gives it where the system allows one), or nothing for any
// other name.
std::optional<std::int64_t> extraction_folder_owner(std::string_view name);

// The process id in the name of a successor written beside the file it replaces
// ("{file}.update-{pid}", see write_beside), or nothing for any other name.
std::optional<std::int64_t> successor_owner(std::string_view name);

// Removes, without following any link, the extraction folders directly in `temp_folder` that
// runs no longer running left: only a folder of this user whose name names a process that has
// ended. Also removes the finalizing copy and its clean-up script from the top of
// `install_folder` when they are plain files of this user. Errors are ignored: what stays is
// tried again by the next run.
void remove_leftovers(const std::filesystem::path& temp_folder,
                      const std::filesystem::path& install_folder);

// Removes the successors that ended runs left beside the places of the package's `entries` (and
// of "updater.new") in `install_folder`: only a plain file of this user named "{place}.update-
// {pid}" for a process that has ended, in a folder reached without a link. The install folder
// may be shared with other files; no other name is touched. Errors are ignored.
void remove_successors_left(const std::filesystem::path& install_folder,
                            const std::vector<PackageEntry>& entries);

}  // namespace updater
