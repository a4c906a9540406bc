// The staging folder of downloaded patch files, under the user's temporary folder.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string_view>

namespace launcher {

// <temp>/greyhollows-launcher/patches/<sha256 of the client folder's path text>/<target level>.
// The path text is hashed exactly as given: two spellings of one folder give two staging
// folders. Creates nothing.
std::filesystem::path game_patch_stage_dir(const std::filesystem::path& client_folder,
                                           std::uint32_t target_level);

// A file key from the site names a file inside the staging folder only: not empty, not "." or
// "..", and without "/", "\", ":" or a NUL byte.
bool is_plain_file_name(std::string_view file_key);

}  // namespace launcher
