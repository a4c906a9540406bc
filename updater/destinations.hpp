// Whether the install folder can take a package's entries where they go.
#pragma once

#include <filesystem>
#include <vector>

#include "lib/result.hpp"
#include "updater/package_rules.hpp"

namespace updater {

// Checks, before anything is put in place, every place below `install_folder` that an entry
// goes to (the new updater goes to "updater.new"): fails with "Update package puts a file where
// the install folder has a folder: {dest}" or "Update package puts a folder where the install
// folder has a file: {dest}", {dest} being the first place on the entry's path that cannot take
// what comes there. A folder may be a link to a folder; a file may replace anything but a folder
// (a link is replaced itself). Places that cannot be looked at pass: copying them fails on its
// own.
launcher::Result<void> check_destinations(const std::filesystem::path& install_folder,
                                          const std::vector<PackageEntry>& entries);

}  // namespace updater
