/*
 * Walks each entry's install path one component at a time, from the install folder down, and stops
 * at the first place whose present type conflicts with what the entry needs there. It only reads
 * the file system. Folders that pass are remembered for the rest of the call, so entries with a
 * common parent do not query it again.
 */
#include "updater/destinations.hpp"

#include <string>
#include <system_error>
#include <unordered_set>

#include "updater/system.hpp"

namespace updater {
namespace {

namespace fs = std::filesystem;
using launcher::fail;

// The folders already found able to take what goes into them.
using CheckedFolders = std::unordered_set<std::string>;

launcher::Result<void> check_place(const fs::path& place, bool folder, CheckedFolders& checked) {
  if (folder && checked.count(path_text(place)) != 0) return {};
  std::error_code error;
  const fs::file_type there = fs::symlink_status(place, error).type();
  if (error || there == fs::file_type::not_found) return {};
  if (!folder) {
    if (there != fs::file_type::directory) return {};
    return fail("Update package puts a file where the install folder has a folder: " +
                path_text(place));
  }
  // Unlike symlink_status above, is_directory follows links: a link to a folder passes, a dangling
  // one fails.
  if (!fs::is_directory(place, error)) {
    return fail("Update package puts a folder where the install folder has a file: " +
                path_text(place));
  }
  checked.insert(path_text(place));
  return {};
}

}  // namespace

launcher::Result<void> check_destinations(const fs::path& install_folder,
                                          const std::vector<PackageEntry>& entries) {
  CheckedFolders checked;
  for (const PackageEntry& entry : entries) {
    const fs::path relative = install_place(entry);
    fs::path place = install_folder;
    for (auto component = relative.begin(); component != relative.end(); ++component) {
      place /= *component;
      // For a file entry "a/b.txt", "a" is checked as a folder and "b.txt" as a file.
      const bool last = std::next(component) == relative.end();
      LAUNCHER_TRY(check_place(place, entry.folder || !last, checked));
    }
  }
  return {};
}

}  // namespace updater
