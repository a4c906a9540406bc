#include "updater/package_rules.hpp"

#include <algorithm>
#include <array>
#include <system_error>

#include "updater/system.hpp"
#include "updater/updater_files.hpp"

namespace updater {
namespace {

namespace fs = std::filesystem;
using launcher::fail;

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
  unit = std::max<std::uint64_t>(unit, 1);
  std::uint64_t units = 0;
  for (const PackageEntry& entry : entries) {
    units += entry.size == 0 ? 1 : (entry.size - 1) / unit + 1;
  }
  return units * unit;
}

}  // namespace

bool is_top_level_updater(const fs::path& relative) {
  return !relative.has_parent_path() && same_name(relative, kUpdaterExecutableName);
}

launcher::Result<void> check_not_reserved(const fs::path& relative, bool folder,
                                          std::string_view name) {
  if (relative.empty()) return {};
  const fs::path top = *relative.begin();
  const std::array<std::string_view, 4> kept = {kStagedUpdaterFileName, kLogFileName, kSwapFileName,
                                                kCleanupScriptName};
  const bool reserved =
      std::any_of(kept.begin(), kept.end(),
                  [&](std::string_view own) { return same_name(top, own); }) ||
      (same_name(top, kUpdaterExecutableName) && (folder || relative.has_parent_path()));
  if (!reserved) return {};
  return fail("Update package contains a name reserved for the updater: " + std::string(name));
}

launcher::Result<void> EntryPlaces::add(const fs::path& relative, std::string_view name) {
  if (places_.insert(ascii_lower(path_text(relative))).second) return {};
  return fail("Update package contains a duplicate name: " + std::string(name));
}

launcher::Result<void> check_entry_count(std::uint64_t count) {
  if (count <= kMaxEntries) return {};
  return fail("Update package is too large: more than " + std::to_string(kMaxEntries) + " entries");
}

launcher::Result<void> UnpackedSize::add(std::uint64_t size) {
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
  if (error) return fail(failure + error.message());
  auto id = disk_of(folder);
  if (!id) return fail(failure + id.error());
  return Disk{folder, space.available, *id, allocation_unit(folder)};
}

launcher::Result<void> check_room(const Disk& extraction, const Disk& install,
                                  const std::vector<PackageEntry>& entries) {
  auto check_free = [](const Disk& disk, std::uint64_t needed) -> launcher::Result<void> {
    if (disk.available >= needed) return {};
    return fail("Update package does not fit: " + path_text(disk.folder) + " has " +
                std::to_string(disk.available) + " bytes free, " + std::to_string(needed) +
                " needed");
  };
  // Within kMaxUnpackedBytes and kMaxEntries, and for units of up to 4 GiB, no sum below can
  // overflow.
  if (extraction.id == install.id) {
    // One disk, one unit: the extracted copy and the installed one take the same room.
    return check_free(install, 2 * space_taken(entries, install.allocation_unit));
  }
  LAUNCHER_TRY(check_free(extraction, space_taken(entries, extraction.allocation_unit)));
  return check_free(install, space_taken(entries, install.allocation_unit));
}

}  // namespace updater
