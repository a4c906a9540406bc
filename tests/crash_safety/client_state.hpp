// What a client folder holds after a run, compared with a cleanly patched reference.
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace crash_safety {

// Every regular file of a folder and its bytes.
using FolderFiles = std::map<std::string, std::string>;
FolderFiles read_folder(const std::filesystem::path& folder);

struct Comparison {
  std::vector<std::string> differing;  // reference files whose bytes differ or that are missing
  std::vector<std::string> strays;     // files the reference does not have
  bool usable = false;  // the index reads, every entry has its patched content, level 5
  std::string unusable_reason;
};

Comparison compare_with_reference(const std::filesystem::path& client, const FolderFiles& reference,
                                  const std::map<std::string, std::string>& patched);

// What first tells `now` from `expected`: a file missing, differing or stray. Empty when they
// are the same.
std::string first_difference(const FolderFiles& now, const FolderFiles& expected);

// Empty when `client` holds the patched client: its record and every other file beside the
// index and packs byte for byte as in `reference`, no file `reference` lacks, and the index
// naming exactly the entries of `patched`, each read back through the archive with its patched
// content. The packs may still hold the bytes the patch replaced (no repack yet). Otherwise
// what differs.
std::string new_level_fault(const std::filesystem::path& client, const FolderFiles& reference,
                            const std::map<std::string, std::string>& patched);

// The local patch level of the folder, or nothing when the record cannot be read.
std::optional<std::uint32_t> patch_level(const std::filesystem::path& client);

// A file name with its nanosecond time stamp (a run of more than six digits) shown as "<ns>".
std::string without_time_stamp(const std::string& name);

}  // namespace crash_safety
