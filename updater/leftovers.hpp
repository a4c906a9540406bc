// The files and folders that earlier runs of the updater left behind when they were cut short.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>

namespace updater {

// The process id in the name of an extraction folder ("launcher-update-extract-{pid}", with the
// random ending create_private_folder may add), or nothing for any other name.
std::optional<std::int64_t> extraction_folder_owner(std::string_view name);

// The process id in the name of a successor written beside the file it replaces
// ("{file}.update-{pid}", see write_beside), or nothing for any other name.
std::optional<std::int64_t> successor_owner(std::string_view name);

// Removes, without following any link, the extraction folders directly in `temp_folder` and the
// successors anywhere below `install_folder` that runs no longer running left: only a folder or
// plain file of this user whose name names a process that has ended. Also removes the finalizing
// copy and its clean-up script from the top of `install_folder` when they are plain files of this
// user. Errors are ignored: what stays is tried again by the next run.
void remove_leftovers(const std::filesystem::path& temp_folder,
                      const std::filesystem::path& install_folder);

}  // namespace updater
