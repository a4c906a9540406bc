// Unpacking an update package (ZIP) into the extraction folder.
#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

#include "lib/result.hpp"
#include "updater/package_rules.hpp"
#include "updater/system.hpp"

namespace updater {

// Opens the package for all attempts (see PackageFile); fails with
// "Failed to open update package: {e}".
launcher::Result<PackageFile> open_package(const std::filesystem::path& package);

// Checks the whole directory of `package` before anything is written (see package_rules.hpp):
// the end records and names as stored (check_stored_directory, before the ZIP library reads
// them), every name enclosed, no file in place of the top, none reserved for the updater or given
// twice, no link or special file, no file where another entry puts a folder, no two entries
// sharing data, the declared sizes within kMaxUnpackedBytes. Answers the entries, followed by a
// folder entry for each folder their paths imply without one, for the checks of their paths'
// lengths (check_path_lengths), their room (check_room) and their places (check_destinations). A
// package refused here is refused on every attempt, since each reads the same package. An archive
// that cannot be read as ZIP passes without entries: extract_package fails on it.
launcher::Result<std::vector<PackageEntry>> check_package(const PackageFile& package);

// Writes every entry of `package`, in central-directory order, below `folder`, overwriting what
// an earlier attempt wrote; the directory's rules are checked again first, the free space is not.
// Entries must be stored or deflated and unencrypted; each entry's CRC-32 is checked while it is
// read, and an entry that unpacks to more than its declared size fails as soon as it does. The
// first failure ends the extraction with its message.
launcher::Result<void> extract_package(const PackageFile& package,
                                       const std::filesystem::path& folder);

}  // namespace updater
