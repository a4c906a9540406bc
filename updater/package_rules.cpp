/*
 * Decides from the paths, count and sizes of a package's entries whether it can be installed, and
 * answers a refusal with a text for the user. EntryPlaces and UnpackedSize gather state from entry
 * to entry, so one object of each has to see the whole package, while the path checks judge a
 * single entry. check_room comes after them in the flow of data: it needs the full entry list and
 * the two Disk values that read_disk fills in.
 */
#include "updater/package_rules.hpp"

#include <algorithm>
#include <array>
#include <system_error>
#include <utility>

#include "updater/install_lock.hpp"
#include "updater/system.hpp"
#include "updater/updater_files.hpp"

namespace updater {
namespace {

namespace fs = std::filesystem;
using launcher::fail;
using launcher::with_prefix;

// Only A to Z change, whatever the locale, so names that differ in the case of a non-ASCII letter
// still count as different.
std::string ascii_lower(std::string_view text) {
  std::string lower(text);
  std::transform(lower.begin(), lower.end(), lower.begin(), [](char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  });
  return lower;
}

bool same_name(const fs::path& component, std::string_view name) {
  return ascii_lower(path_text(component)) == ascii_lower(name);
}

// What the entries take on a disk that hands out room in `unit`s: a folder one unit, a file its
// size rounded up to whole units, and at least one.
std::uint64_t space_taken(const std::vector<PackageEntry>& entries, std::uint64_t unit) {
  // A unit of 0 would divide by zero below.
  unit = std::max<std::uint64_t>(unit, 1);
  std::uint64_t units = 0;
  for (const PackageEntry& entry : entries) {
    // With a unit of 4096, sizes 0 and 4096 take one unit and 4097 takes two. Subtracting first
    // avoids the overflow that size + unit - 1 could have, and size 0 needs its own branch because
    // 0 - 1 would wrap.
    units += entry.size == 0 ? 1 : (entry.size - 1) / unit + 1;
  }
  return units * unit;
}

}  // namespace

// The comparison is purely textual: "a/x/../b" equals "a/b", links are not resolved, and neither
// path has to exist.
bool same_install_place(const fs::path& a, const fs::path& b) {
  const fs::path left = a.lexically_normal();
  const fs::path right = b.lexically_normal();
  if (!kNamesIgnoreLetterCase) return left == right;
  return ascii_lower(path_text(left)) == ascii_lower(path_text(right));
}

bool is_top_level_updater(const fs::path& relative) {
  return !relative.has_parent_path() && same_name(relative, kUpdaterExecutableName);
}

launcher::Result<void> check_below_top(const fs::path& relative, bool folder,
                                       std::string_view name) {
  // An empty path is the install folder itself, which a folder entry may name but a file may not.
  if (folder || !relative.empty()) return {};
  return fail("Update package puts a file in place of the install folder: " + std::string(name));
}

fs::path install_place(const PackageEntry& entry) {
  // A folder with the updater's name keeps its path here; check_not_reserved is what refuses it.
  if (!entry.folder && is_top_level_updater(entry.relative)) return kStagedUpdaterFileName;
  return entry.relative;
}

launcher::Result<void> check_not_reserved(const fs::path& relative, bool folder,
                                          std::string_view name) {
  if (relative.empty()) return {};
  const fs::path top = *relative.begin();
  const std::array<std::string_view, 5> kept = {kStagedUpdaterFileName, kLogFileName, kSwapFileName,
                                                kCleanupScriptName, launcher::kInstallLockName};
  // Only the first component counts, so "docs/updater.new" passes and "updater.new/a" does not.
  // The updater's own name is refused as a folder or as the parent of something, but passes as a
  // plain top-level file, which install_place redirects.
  const bool reserved =
      std::any_of(kept.begin(), kept.end(),
                  [&](std::string_view own) { return same_name(top, own); }) ||
      (same_name(top, kUpdaterExecutableName) && (folder || relative.has_parent_path()));
  if (!reserved) return {};
  return fail("Update package contains a name reserved for the updater: " + std::string(name));
}

launcher::Result<void> EntryPlaces::add(const fs::path& relative, bool folder,
                                        std::string_view name) {
  auto file_over_folder = [](std::string_view file, std::string_view below) {
    return fail("Update package puts a file where it also puts a folder: " + std::string(file) +
                " and " + std::string(below));
  };
  // Keys are lower-cased on every system, so "A" and "a" collide even where the disk would keep
  // both. `named` tells a folder with its own entry from one known only through a path below it:
  // after "a/b.txt", a folder "A" is accepted once, whereas a file "A" is refused.
  const auto [place, added] =
      places_.try_emplace(ascii_lower(path_text(relative)), Place{folder, true, std::string(name)});
  if (!added) {
    if (place->second.named) {
      return fail("Update package contains a duplicate name: " + std::string(name));
    }
    // A place not yet named was entered by the loop below and is therefore a folder.
    if (!folder) return file_over_folder(name, place->second.name);
    place->second.named = true;
    place->second.name = name;
    return {};  // the folders above it are known already
  }
  // Each folder met before came with the folders above it.
  for (fs::path above = relative.parent_path(); !above.empty(); above = above.parent_path()) {
    const auto [there, first_met] =
        places_.try_emplace(ascii_lower(path_text(above)), Place{true, false, std::string(name)});
    if (!first_met) {
      if (!there->second.folder) return file_over_folder(there->second.name, name);
      break;
    }
    folders_met_.emplace_back(there->first, above);
  }
  return {};
}

std::vector<PackageEntry> EntryPlaces::implied_folders() const {
  std::vector<PackageEntry> implied;
  for (const auto& [key, relative] : folders_met_) {
    // A folder may have received its own entry after it was first met, so this list is final only
    // after the last add.
    const Place& place = places_.at(key);
    if (!place.named) implied.push_back({relative, true, 0, place.name});
  }
  return implied;
}

launcher::Result<void> check_entry_count(std::uint64_t count) {
  if (count <= kMaxEntries) return {};
  return fail("Update package is too large: more than " + std::to_string(kMaxEntries) + " entries");
}

launcher::Result<void> UnpackedSize::add(std::uint64_t size) {
  // Subtracting from the limit keeps a huge size from wrapping the sum. total_ grows only after
  // this check, so it stays within the limit: with 10 bytes left, 10 pass and 11 fail.
  if (size > kMaxUnpackedBytes - total_) {
    return fail("Update package is too large: more than " + std::to_string(kMaxUnpackedBytes) +
                " bytes unpacked");
  }
  total_ += size;
  return {};
}

launcher::Result<Disk> read_disk(const fs::path& folder) {
  const std::string failure = "Failed to read free space of " + path_text(folder) + ": ";
  std::error_code error;
  const fs::space_info space = fs::space(folder, error);
  if (error) return fail(failure + error.message(), error);
  auto id = disk_of(folder);
  if (!id) return with_prefix(failure, std::move(id).take_error());
  return Disk{folder, space.available, *id, allocation_unit(folder), free_inodes(folder)};
}

launcher::Result<void> check_room(const Disk& extraction, const Disk& install,
                                  const std::vector<PackageEntry>& entries) {
  // `copies` of the entries on `disk`.
  auto check_disk = [&entries](const Disk& disk, std::uint64_t copies) -> launcher::Result<void> {
    auto short_of = [&disk](std::uint64_t free, std::string_view what, std::uint64_t needed) {
      return fail("Update package does not fit: " + path_text(disk.folder) + " has " +
                  std::to_string(free) + " " + std::string(what) + ", " + std::to_string(needed) +
                  " needed");
    };
    // Within kMaxUnpackedBytes and kMaxEntries (and as many implied folders), and for units of
    // up to 4 GiB, no product here can overflow.
    const std::uint64_t bytes = copies * space_taken(entries, disk.allocation_unit);
    if (disk.available < bytes) return short_of(disk.available, "bytes free", bytes);
    const std::uint64_t inodes = copies * entries.size();
    // Where no inode count is known, only the bytes are checked.
    if (disk.free_inodes && *disk.free_inodes < inodes) {
      return short_of(*disk.free_inodes, "free inodes", inodes);
    }
    return {};
  };
  // One disk, one unit: the extracted copy and the installed one take the same room.
  if (extraction.id == install.id) return check_disk(install, 2);
  LAUNCHER_TRY(check_disk(extraction, 1));
  return check_disk(install, 1);
}

}  // namespace updater
