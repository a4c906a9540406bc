// The patch scenario of the crash-safety run: a generated client at level 3 and a site data
// folder whose patch list takes it to level 5, changing entries in several packs (larger,
// smaller, same size) and adding one.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "lib/result.hpp"

namespace crash_safety {

inline constexpr const char* kVersionKey = "k";
inline constexpr std::uint32_t kTargetLevel = 5;

// One file of the patch list: `content` replaces or adds the entry `target_entry`.
struct PatchChange {
  std::string file_key;
  std::string target_entry;
  std::string content;
};

struct Scenario {
  std::filesystem::path pristine_client;       // level 3, never patched
  std::map<std::string, std::string> patched;  // every entry's content after the patch
  std::vector<PatchChange> changes;
};

// Writes the client into `client_folder` and the site's files (clients, patch files) into
// `site_data`. Call before the site starts: it compresses the patch files when it starts.
launcher::Result<Scenario> write_scenario(const std::filesystem::path& client_folder,
                                          const std::filesystem::path& site_data);

// Writes the patch lists, which name the patch files by the site's address.
launcher::Result<void> publish_patch_lists(const Scenario& scenario,
                                           const std::filesystem::path& site_data,
                                           const std::string& base_url);

}  // namespace crash_safety
