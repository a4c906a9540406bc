// The staging folder of downloaded patch files, a folder of the user's own in the user's cache
// folder.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string_view>

#include "lib/result.hpp"

namespace launcher {

// {cache}/greyhollows-launcher/patches/<sha256 of the client folder's path text>/<target level>,
// {cache} being the user's cache folder (see cache_folder_path). The path text is hashed
// exactly as given: two spellings of one folder give two staging folders. Creates nothing;
// empty when the user has no cache folder (the download has then failed before staging).
std::filesystem::path game_patch_stage_dir(const std::filesystem::path& client_folder,
                                           std::uint32_t target_level);

// Creates the staging folder empty, as a folder of the user's own (see private_cache_folder),
// and answers its path. What earlier downloads for `client_folder` left is removed first, the
// staging folders of every level (this one's included), so that no staged file is ever renamed
// over an earlier one. Fails with "Failed to create patch staging directory {dir}: {cause}".
Result<std::filesystem::path> create_game_patch_stage_dir(
    const std::filesystem::path& client_folder, std::uint32_t target_level);

// Removes the staging folders of every level of `client_folder`, and the folder that held them
// once empty. Only real folders named by a level go; nothing is followed through a link. Fails
// with "Failed to remove patch staging directory {dir}: {cause}".
Result<void> remove_game_patch_stage_dirs(const std::filesystem::path& client_folder);

// The same for the levels up to `reached_level` alone: what a patch staged for a level the
// client has reached is never read again. Creates nothing when nothing was staged.
Result<void> remove_reached_stage_dirs(const std::filesystem::path& client_folder,
                                       std::uint32_t reached_level);

// A file key from the site names a file inside the staging folder only: not empty, not "." or
// "..", and without "/", "\", ":" or a NUL byte.
bool is_plain_file_name(std::string_view file_key);

}  // namespace launcher
