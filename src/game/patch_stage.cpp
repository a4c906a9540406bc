#include "game/patch_stage.hpp"

#include <string>

#include "game/sha256_digest.hpp"
#include "platform/private_cache_folder.hpp"

namespace launcher {
namespace {

constexpr std::string_view kStageAppFolder = "greyhollows-launcher";

// The staging folder below the launcher's cache folder.
std::filesystem::path stage_below_app_folder(const std::filesystem::path& client_folder,
                                             std::uint32_t target_level) {
  std::u8string path_text = client_folder.u8string();
  std::string folder_digest = sha256_bytes_hex(
      std::string_view(reinterpret_cast<const char*>(path_text.data()), path_text.size()));
  return std::filesystem::path("patches") / folder_digest / std::to_string(target_level);
}

}  // namespace

std::filesystem::path game_patch_stage_dir(const std::filesystem::path& client_folder,
                                           std::uint32_t target_level) {
  return cache_folder_path(kStageAppFolder, stage_below_app_folder(client_folder, target_level))
      .value_or(std::filesystem::path());
}

Result<std::filesystem::path> create_game_patch_stage_dir(
    const std::filesystem::path& client_folder, std::uint32_t target_level) {
  auto created = private_cache_folder("Folder", kStageAppFolder,
                                      stage_below_app_folder(client_folder, target_level));
  if (!created) {
    // Without a cache folder there is no path to name.
    const std::filesystem::path dir = game_patch_stage_dir(client_folder, target_level);
    return fail("Failed to create patch staging directory" +
                (dir.empty() ? "" : " " + dir.string()) + ": " + created.error());
  }
  return created;
}

bool is_plain_file_name(std::string_view file_key) {
  if (file_key.empty() || file_key == "." || file_key == "..") return false;
  return file_key.find_first_of(std::string_view("/\\:\0", 4)) == std::string_view::npos;
}

}  // namespace launcher
