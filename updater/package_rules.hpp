// What an update package may hold, judged from its directory before anything is written.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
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
// updater's log, its staged successor, its swap copy, its clean-up script or the install folder's
// update lock, or would put a folder where the updater is. Only the top level counts: sub/updater
// is just a file in sub/. The updater file itself at the top is the package's new updater and
// passes.
launcher::Result<void> check_not_reserved(const std::filesystem::path& relative, bool folder,
                                          std::string_view name);

// True when `relative` is the updater at the top of the tree (letter case aside).
bool is_top_level_updater(const std::filesystem::path& relative);

// Whether two paths name one place as the install folder's disk tells names apart: after "." and
// ".." are resolved, on Windows letter case aside (as EntryPlaces tells places apart), elsewhere
// byte for byte.
bool same_install_place(const std::filesystem::path& a, const std::filesystem::path& b);

// Fails with "Update package puts a file in place of the install folder: {name}" for a file
// whose path resolves to the top ("." or "x/.."): no file can take the place of the folder that
// holds the package. A folder entry there names that folder, which is there already, and passes.
launcher::Result<void> check_below_top(const std::filesystem::path& relative, bool folder,
                                       std::string_view name);

// One entry of a package as its directory describes it.
struct PackageEntry {
  std::filesystem::path relative;  // below the top, as enclosed_entry_path gives it
  bool folder = false;
  std::uint64_t size = 0;  // declared unpacked size; 0 for a folder
  std::string name = {};   // as stored; for a folder only implied, the first entry below it
};

// The places the package's entries land on, each at most once, and the folders on their paths.
// Places are told apart as Windows sees them: after "." and ".." are resolved, letter case aside.
class EntryPlaces {
 public:
  // Fails with "Update package contains a duplicate name: {name}" when an earlier entry lands on
  // the same place, and with "Update package puts a file where it also puts a folder: {file} and
  // {below}" when a file lands on a folder of another entry's path, whichever comes first, {file}
  // being the file's name and {below} the name of the first entry below it.
  launcher::Result<void> add(const std::filesystem::path& relative, bool folder,
                             std::string_view name);

  // The folders on the entries' paths that no entry of their own names, in the order first met,
  // each named by the first entry below it.
  std::vector<PackageEntry> implied_folders() const;

 private:
  struct Place {
    bool folder = false;
    bool named = false;  // by an entry of its own
    std::string name;    // of that entry, or of the first entry below it
  };
  std::unordered_map<std::string, Place> places_;  // by their place as Windows sees it
  // The folders first met on an entry's path, by their place and as that path wrote them.
  std::vector<std::pair<std::string, std::filesystem::path>> folders_met_;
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

// Where `entry` goes below the install folder: its own place, but the package's updater waits
// beside the running one as "updater.new".
std::filesystem::path install_place(const PackageEntry& entry);

// The disk that holds a folder: the bytes free on it for this user, which disk it is, the unit
// in which it hands out room (see allocation_unit; never 0), and how many more files and folders
// this user may make on it, where the disk counts them (see free_inodes).
struct Disk {
  std::filesystem::path folder;
  std::uint64_t available = 0;
  std::uint64_t id = 0;
  std::uint64_t allocation_unit = 4096;
  std::optional<std::uint64_t> free_inodes;
};

// Fails with "Failed to read free space of {folder}: {e}".
launcher::Result<Disk> read_disk(const std::filesystem::path& folder);

// Fails with "Update package does not fit: {folder} has {free} bytes free, {needed} needed" or
// "Update package does not fit: {folder} has {free} free inodes, {needed} needed" when the disks
// cannot hold the package's entries (at most kMaxEntries, kMaxUnpackedBytes in all, the folders
// their paths imply included) twice: once in the extraction folder and once more as the new
// files the install writes beside the old ones. Each entry takes one inode, where the disk
// counts them, and whole allocation units of its disk, at least one, so that many small files
// count as what they take. When both folders are on one disk, it must hold the sum, and the
// refusal names the install folder.
launcher::Result<void> check_room(const Disk& extraction, const Disk& install,
                                  const std::vector<PackageEntry>& entries);

}  // namespace updater
