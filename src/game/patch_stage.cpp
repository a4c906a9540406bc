#include "game/patch_stage.hpp"

#include <charconv>
#include <limits>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "game/sha256_digest.hpp"
#include "platform/private_cache_folder.hpp"

namespace launcher {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kStageAppFolder = "greyhollows-launcher";
constexpr std::uint32_t kEveryLevel = std::numeric_limits<std::uint32_t>::max();

// The folder of one client folder's staging folders, below the launcher's cache folder.
fs::path client_below_app_folder(const fs::path& client_folder) {
  std::u8string path_text = client_folder.u8string();
  std::string folder_digest = sha256_bytes_hex(
      std::string_view(reinterpret_cast<const char*>(path_text.data()), path_text.size()));
  return fs::path("patches") / folder_digest;
}

// The level a staging folder is named by: in decimal without leading zeros.
std::optional<std::uint32_t> level_of_name(const std::string& name) {
  std::uint32_t level = 0;
  auto [end, error] = std::from_chars(name.data(), name.data() + name.size(), level);
  if (error != std::errc() || end != name.data() + name.size() || std::to_string(level) != name) {
    return std::nullopt;
  }
  return level;
}

// Removes the staging folders of levels up to `up_to` in `client_dir`, a folder of the user's
// own that nobody else can write to: real folders named by a level only, each with all it holds
// (a link inside is removed, never followed).
Result<void> remove_level_folders(const fs::path& client_dir, std::uint32_t up_to) {
  std::vector<fs::path> levels;
  std::error_code error;
  for (fs::directory_iterator entry(client_dir, error), end; !error && entry != end;
       entry.increment(error)) {
    const fs::file_status status = entry->symlink_status(error);
    if (error) break;
    const auto level = level_of_name(entry->path().filename().string());
    if (fs::is_directory(status) && level && *level <= up_to) {
      levels.push_back(entry->path());
    }
  }
  if (error) return fail("reading " + client_dir.string() + ": " + error.message());
  for (const fs::path& level : levels) {
    fs::remove_all(level, error);
    if (error) return fail("removing " + level.string() + ": " + error.message());
  }
  return {};
}

// The folder that holds the staging folders of `client_folder`; empty without a cache folder.
fs::path client_stage_root(const fs::path& client_folder) {
  return cache_folder_path(kStageAppFolder, client_below_app_folder(client_folder))
      .value_or(fs::path());
}

// "{what} {dir}: {cause}", without the path when the user has no cache folder to name one in.
Error stage_dir_failure(std::string_view what, const fs::path& dir, const std::string& cause) {
  return fail(std::string(what) + (dir.empty() ? "" : " " + dir.string()) + ": " + cause);
}

}  // namespace

fs::path game_patch_stage_dir(const fs::path& client_folder, std::uint32_t target_level) {
  const fs::path root = client_stage_root(client_folder);
  return root.empty() ? root : root / std::to_string(target_level);
}

Result<fs::path> create_game_patch_stage_dir(const fs::path& client_folder,
                                             std::uint32_t target_level) {
  const fs::path below = client_below_app_folder(client_folder);
  const std::string_view what = "Failed to create patch staging directory";
  const fs::path dir = game_patch_stage_dir(client_folder, target_level);
  // The folder is checked as the user's own before anything in it is removed.
  auto client_dir = private_cache_folder("Folder", kStageAppFolder, below);
  if (!client_dir) return stage_dir_failure(what, dir, client_dir.error());
  if (auto removed = remove_level_folders(*client_dir, kEveryLevel); !removed) {
    return stage_dir_failure(what, dir, removed.error());
  }
  auto created =
      private_cache_folder("Folder", kStageAppFolder, below / std::to_string(target_level));
  if (!created) return stage_dir_failure(what, dir, created.error());
  return created;
}

Result<void> remove_game_patch_stage_dirs(const fs::path& client_folder) {
  return remove_reached_stage_dirs(client_folder, kEveryLevel);
}

Result<void> remove_reached_stage_dirs(const fs::path& client_folder, std::uint32_t reached_level) {
  const std::string_view what = "Failed to remove patch staging directory";
  const fs::path root = client_stage_root(client_folder);
  // Nothing staged, nothing to make: a check creates no folder in the cache.
  std::error_code error;
  if (root.empty() || fs::symlink_status(root, error).type() == fs::file_type::not_found) {
    return {};
  }
  // The folder is checked as the user's own before anything in it is removed.
  auto client_dir =
      private_cache_folder("Folder", kStageAppFolder, client_below_app_folder(client_folder));
  if (!client_dir) return stage_dir_failure(what, root, client_dir.error());
  if (auto removed = remove_level_folders(*client_dir, reached_level); !removed) {
    return stage_dir_failure(what, *client_dir, removed.error());
  }
  // Anything else in it (a level not reached, or what is not the launcher's) keeps it.
  fs::remove(*client_dir, error);
  return {};
}

bool is_plain_file_name(std::string_view file_key) {
  if (file_key.empty() || file_key == "." || file_key == "..") return false;
  return file_key.find_first_of(std::string_view("/\\:\0", 4)) == std::string_view::npos;
}

}  // namespace launcher
