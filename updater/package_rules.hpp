// What an update package may hold, judged from its directory before anything is written.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "lib/result.hpp"

namespace updater {

// The most an update package may unpack to, all its files together, and the most entries it
// may hold.
inline constexpr std::uint64_t kMaxUnpackedBytes = std::uint64_t{4} << 30;
inline constexpr std::uint64_t kMaxEntries = 1'000'000;

// Fails with "Update package is too large: more than {kMaxEntries} entries".
launcher::Result<void> check_entry_count(std::uint64_t count);

// Fails with "Update package contains a name reserved for the updater: {name}" when the entry's
// place below the install folder (`relative`, as enclosed_entry_path gives it) would land on the
// updater's log, its staged successor, its swap copy or its clean-up script, or would put a
// folder where the updater is. Only the top level counts: sub/updater is just a file in sub/.
// The updater file itself at the top is the package's new updater and passes.
launcher::Result<void> check_not_reserved(const std::filesystem::path& relative, bool folder,
                                          std::string_view name);

// True when `relative` is the updater at the top of the tree (letter case aside).
bool is_top_level_updater(const std::filesystem::path& relative);

// The places the package's entries land on, each at most once.
class EntryPlaces {
 public:
  // Fails with "Update package contains a duplicate name: {name}" when an earlier entry lands on
  // the same place (after "." and ".." are resolved, letter case aside, as Windows sees it).
  launcher::Result<void> add(const std::filesystem::path& relative, std::string_view name);

 private:
  std::unordered_set<std::string> places_;
};

// The sum of the entries' declared sizes, checked against kMaxUnpackedBytes as it grows.
class UnpackedSize {
 public:
  // Fails with "Update package is too large: more than {kMaxUnpackedBytes} bytes unpacked".
  launcher::Result<void> add(std::uint64_t size);
  std::uint64_t total() const { return total_; }

 private:
  std::uint64_t total_ = 0;
};

// One entry of a package as its directory describes it.
struct PackageEntry {
  std::filesystem::path relative;  // below the top, as enclosed_entry_path gives it
  bool folder = false;
  std::uint64_t size = 0;  // declared unpacked size; 0 for a folder
};

// The disk that holds a folder: the bytes free on it for this user, which disk it is, and the
// unit in which it hands out room (see allocation_unit; never 0).
struct Disk {
  std::filesystem::path folder;
  std::uint64_t available = 0;
  std::uint64_t id = 0;
  std::uint64_t allocation_unit = 4096;
};

// Fails with "Failed to read free space of {folder}: {e}".
launcher::Result<Disk> read_disk(const std::filesystem::path& folder);

// Fails with "Update package does not fit: {folder} has {free} bytes free, {needed} needed"
// when the disks cannot hold the package's entries (at most kMaxEntries, kMaxUnpackedBytes in
// all) twice: once in the extraction folder and once more as the new files the install writes
// beside the old ones. Each entry takes whole allocation units of its disk, at least one, so
// that many small files count as what they take. When both folders are on one disk, it must
// hold the sum, and the refusal names the install folder.
launcher::Result<void> check_room(const Disk& extraction, const Disk& install,
                                  const std::vector<PackageEntry>& entries);

}  // namespace updater
