#include "game/patch_stage.hpp"

#include <cstdlib>
#include <string>

#include "game/sha256_digest.hpp"

namespace launcher {
namespace {

// The user's temporary folder as the system names it. The standard library refuses a TMPDIR
// that is not (yet) a folder; the system's answer is still that name, and the staging step
// creates it or reports why it cannot.
std::filesystem::path user_temp_folder() {
  std::error_code error;
  std::filesystem::path folder = std::filesystem::temp_directory_path(error);
  if (!error) return folder;
  const char* named = std::getenv("TMPDIR");
  return (named && *named) ? std::filesystem::path(named) : std::filesystem::path("/tmp");
}

}  // namespace

std::filesystem::path game_patch_stage_dir(const std::filesystem::path& client_folder,
                                           std::uint32_t target_level) {
  std::u8string path_text = client_folder.u8string();
  std::string folder_digest = sha256_bytes_hex(
      std::string_view(reinterpret_cast<const char*>(path_text.data()), path_text.size()));
  return user_temp_folder() / "greyhollows-launcher" / "patches" / folder_digest /
         std::to_string(target_level);
}

bool is_plain_file_name(std::string_view file_key) {
  if (file_key.empty() || file_key == "." || file_key == "..") return false;
  return file_key.find_first_of(std::string_view("/\\:\0", 4)) == std::string_view::npos;
}

}  // namespace launcher
