// Whether every path an install writes for a package is one the system can create.
#pragma once

#include <filesystem>
#include <vector>

#include "lib/result.hpp"
#include "updater/package_rules.hpp"

namespace updater {

// Fails with "Update package contains a name too long to install in {folder}: {name}" or
// "Update package contains a path too long to install in {folder}: {name}" ("to unpack in" for
// the extraction folder), {name} being the entry as stored, when a path written for an entry
// passes what the system takes below that folder (path_limits): the entry below the extraction
// folder, and its place below the install folder (install_place) with, for a file, its
// successor's name ("{file}.update-{pid}") beside it. A process id counts with its most digits,
// in the successor's name and in the extraction folder's own, so that the verdict does not depend
// on this run's id. Each entry is checked in the install folder first.
launcher::Result<void> check_path_lengths(const std::filesystem::path& extraction_folder,
                                          const std::filesystem::path& install_folder,
                                          const std::vector<PackageEntry>& entries);

}  // namespace updater
