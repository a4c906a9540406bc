/*
 * Reads a client folder into a map from file name to bytes and judges it against a reference
 * folder and the known content of the patched entries. compare_with_reference gathers all
 * differing and extra files and decides separately whether the client is usable. new_level_fault
 * stops at the first fault and lets the index and packs differ in their bytes, as long as the
 * entries read back right. Both read the entries through the archive code of the launcher, so they
 * see what the launcher would see.
 */
#include "client_state.hpp"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <iterator>

#include "game/client_archive.hpp"
#include "game/data_index.hpp"
#include "game/local_patch_manifest.hpp"
#include "scenario.hpp"

namespace crash_safety {

namespace fs = std::filesystem;

// Looks at the top level only and skips subfolders. A folder that cannot be opened gives an empty
// map, so all reference files then count as missing.
FolderFiles read_folder(const fs::path& folder) {
  FolderFiles files;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(folder, error)) {
    if (!entry.is_regular_file()) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    files[entry.path().filename().string()] = {std::istreambuf_iterator<char>(in),
                                               std::istreambuf_iterator<char>()};
  }
  return files;
}

std::optional<std::uint32_t> patch_level(const fs::path& client) {
  auto record = launcher::read_local_patch_manifest(client, kVersionKey);
  if (!record) return std::nullopt;
  return record->patch_version;
}

// Differing bytes and strays are only listed; they do not make the client unusable. Each early
// return below leaves `usable` false and gives the first reason found.
Comparison compare_with_reference(const fs::path& client, const FolderFiles& reference,
                                  const std::map<std::string, std::string>& patched) {
  Comparison result;
  const FolderFiles now = read_folder(client);
  for (const auto& [name, bytes] : reference) {
    auto found = now.find(name);
    if (found == now.end() || found->second != bytes) result.differing.push_back(name);
  }
  for (const auto& [name, bytes] : now) {
    if (!reference.contains(name)) result.strays.push_back(name);
  }
  for (const auto& [name, content] : patched) {
    auto read = launcher::read_client_entry(client, name);
    if (!read) {
      result.unusable_reason = read.error();
      return result;
    }
    if (*read != content) {
      result.unusable_reason = "entry " + name + " differs from its patched content";
      return result;
    }
  }
  // An unreadable record gives an empty optional, which is unequal to the level, so it ends here
  // too.
  if (patch_level(client) != kTargetLevel) {
    result.unusable_reason = "the local patch record is not at level 5";
    return result;
  }
  result.usable = true;
  return result;
}

std::string first_difference(const FolderFiles& now, const FolderFiles& expected) {
  for (const auto& [name, bytes] : now) {
    // The time stamp is taken out so that the same fault reads the same in every run.
    if (!expected.contains(name)) return "stray " + without_time_stamp(name);
  }
  for (const auto& [name, bytes] : expected) {
    const auto found = now.find(name);
    if (found == now.end()) return name + " is missing";
    if (found->second != bytes) return name + " differs";
  }
  return {};
}

std::string new_level_fault(const fs::path& client, const FolderFiles& reference,
                            const std::map<std::string, std::string>& patched) {
  // The index and packs are compared through the archive below, not byte for byte.
  FolderFiles now = read_folder(client);
  FolderFiles wanted = reference;
  // Runs up to and including kPackCount. The bytes are cleared but the names stay, so a missing or
  // extra pack still shows as a difference. The `contains` tests matter because operator[] would
  // add an absent file.
  for (std::uint8_t file = 0; file <= launcher::kPackCount; ++file) {
    const std::string name = launcher::pack_file_name(file);
    if (now.contains(name)) now[name].clear();
    if (wanted.contains(name)) wanted[name].clear();
  }
  if (std::string difference = first_difference(now, wanted); !difference.empty()) {
    return difference;
  }
  auto index = launcher::read_data_index(client);
  if (!index) return index.error();
  std::vector<std::string> names;
  for (const auto& record : *index) names.push_back(launcher::entry_hash_string(record));
  // `patched` is a map and gives its names in sorted order, so the index names are sorted to
  // match. Comparing whole lists also catches an entry that the index names twice.
  std::sort(names.begin(), names.end());
  std::vector<std::string> expected;
  for (const auto& [name, content] : patched) expected.push_back(name);
  if (names != expected) return "the index does not name exactly the patched entries";
  for (const auto& [name, content] : patched) {
    auto read = launcher::read_client_entry(client, name);
    if (!read) return read.error();
    if (*read != content) return "entry " + name + " differs from its patched content";
  }
  return {};
}

std::string without_time_stamp(const std::string& name) {
  std::string shown;
  for (std::size_t i = 0; i < name.size();) {
    std::size_t end = i;
    while (end < name.size() && std::isdigit(static_cast<unsigned char>(name[end]))) ++end;
    // Short numbers stay, because they can be part of a fixed name: "a.1234567.b" becomes
    // "a.<ns>.b", while "a.123456.b" is kept as it is.
    if (end - i > 6) {
      shown += "<ns>";
      i = end;
    } else if (end > i) {
      shown += name.substr(i, end - i);
      i = end;
    } else {
      shown += name[i++];
    }
  }
  return shown;
}

}  // namespace crash_safety
