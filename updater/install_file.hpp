// Putting one file of the package into the install folder so that the file it replaces stays
// whole until its successor is complete: the successor is written and synced beside it under a
// temporary name, then renamed over it in one step.
#pragma once

#include <cstdint>
#include <filesystem>

#include "lib/result.hpp"

namespace updater {

// Writes a copy of `source`, with the access bits `unix_mode`, into the folder of
// `destination` under a temporary name and answers that name once the copy is on the disk.
// Leaves nothing behind when it fails with the system's text (e.g. "No space left on device").
launcher::Result<std::filesystem::path> write_beside(const std::filesystem::path& source,
                                                     const std::filesystem::path& destination,
                                                     std::uint32_t unix_mode);

// Renames `temp` over `destination` in one step. Fails with the system's text, having removed
// `temp`.
launcher::Result<void> move_into_place(const std::filesystem::path& temp,
                                       const std::filesystem::path& destination);

}  // namespace updater
