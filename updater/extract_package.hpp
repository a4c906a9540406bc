// Unpacking an update package (ZIP) into the extraction folder.
#pragma once

#include <filesystem>

#include "lib/result.hpp"
#include "updater/system.hpp"

namespace updater {

// Opens the package for all attempts (see PackageFile); fails with
// "Failed to open update package: {e}".
launcher::Result<PackageFile> open_package(const std::filesystem::path& package);

// Writes every entry of `package`, in central-directory order, below `folder`, overwriting what
// an earlier attempt wrote. Entries must be stored or deflated and unencrypted; each entry's
// CRC-32 is checked while it is read. The first failure ends the extraction with its message;
// an entry whose name leaves `folder` fails before anything of it is written.
launcher::Result<void> extract_package(const PackageFile& package,
                                       const std::filesystem::path& folder);

}  // namespace updater
