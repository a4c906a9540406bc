#include "updater/leftovers.hpp"

#include <algorithm>
#include <charconv>
#include <map>
#include <set>
#include <string>
#include <system_error>
#include <vector>

#include "updater/package_rules.hpp"
#include "updater/system.hpp"
#include "updater/updater_files.hpp"

namespace updater {
namespace {

namespace fs = std::filesystem;

// The ending mkdtemp gives a folder: six letters or digits.
constexpr std::size_t kRandomEndingSize = 6;

// A process id written in decimal, as the updater writes its own.
std::optional<std::int64_t> process_id(std::string_view digits) {
  if (digits.empty() || digits.size() > kMaxProcessIdDigits || digits.front() == '0') {
    return std::nullopt;
  }
  std::int64_t id = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), id);
  if (error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  return id;
}

bool is_random_ending(std::string_view text) {
  return text.size() == kRandomEndingSize && std::all_of(text.begin(), text.end(), [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
         });
}

// Removes `item` when it is `type`, this user's, and named by a process that has ended.
void remove_if_left(const fs::path& item, fs::file_type type, std::optional<std::int64_t> owner) {
  if (!owner || process_is_running(*owner) || !is_own(item, type)) return;
  std::error_code ignored;
  fs::remove_all(item, ignored);  // a link inside is removed, never followed
}

// True when every folder from `top` down to `top / relative` is a folder itself, not a link.
bool reached_without_link(const fs::path& top, const fs::path& relative) {
  fs::path folder = top;
  std::error_code error;
  if (fs::symlink_status(folder, error).type() != fs::file_type::directory) return false;
  for (const fs::path& part : relative) {
    folder /= part;
    if (fs::symlink_status(folder, error).type() != fs::file_type::directory) return false;
  }
  return true;
}

}  // namespace

std::optional<std::int64_t> extraction_folder_owner(std::string_view name) {
  if (!name.starts_with(kExtractionFolderPrefix)) return std::nullopt;
  name.remove_prefix(kExtractionFolderPrefix.size());
  if (!kPrivateFolderHasRandomEnding) return process_id(name);
  const std::size_t dash = name.find('-');
  if (dash == std::string_view::npos || !is_random_ending(name.substr(dash + 1))) {
    return std::nullopt;
  }
  return process_id(name.substr(0, dash));
}

std::optional<std::int64_t> successor_owner(std::string_view name) {
  const std::size_t suffix = name.rfind(kSuccessorSuffix);
  if (suffix == std::string_view::npos || suffix == 0) return std::nullopt;
  return process_id(name.substr(suffix + kSuccessorSuffix.size()));
}

void remove_leftovers(const fs::path& temp_folder, const fs::path& install_folder) {
  std::error_code error;
  for (fs::directory_iterator list(temp_folder, error); !error && list != fs::directory_iterator();
       list.increment(error)) {
    const fs::path& item = list->path();
    remove_if_left(item, fs::file_type::directory,
                   extraction_folder_owner(path_text(item.filename())));
  }
  // A finalizing copy killed before its clean-up ran leaves itself and its script. Removing
  // either while it still runs is harmless: the system keeps a running file until it ends, and
  // where it refuses (Windows) the next run tries again.
  for (std::string_view name : {kSwapFileName, kCleanupScriptName}) {
    const fs::path item = install_folder / name;
    if (!is_own(item, fs::file_type::regular)) continue;
    std::error_code ignored;
    fs::remove(item, ignored);
  }
}

void remove_successors_left(const fs::path& install_folder,
                            const std::vector<PackageEntry>& entries) {
  // The file names whose successors a run writes, by the folder they sit in.
  std::map<fs::path, std::set<std::string>> places;
  places[fs::path()].insert(std::string(kStagedUpdaterFileName));
  for (const PackageEntry& entry : entries) {
    if (entry.folder || is_top_level_updater(entry.relative)) continue;
    places[entry.relative.parent_path()].insert(path_text(entry.relative.filename()));
  }
  for (const auto& [relative, names] : places) {
    if (!reached_without_link(install_folder, relative)) continue;
    std::error_code error;
    for (fs::directory_iterator list(install_folder / relative, error);
         !error && list != fs::directory_iterator(); list.increment(error)) {
      const fs::path& item = list->path();
      const std::string name = path_text(item.filename());
      const auto owner = successor_owner(name);
      if (owner && names.contains(name.substr(0, name.rfind(kSuccessorSuffix)))) {
        remove_if_left(item, fs::file_type::regular, owner);
      }
    }
  }
}

}  // namespace updater
