// Folders of the launcher's own inside the user's cache folder: downloaded update packages and
// staged patch files go there, where no other account can plant, swap or block a file.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

#include "lib/result.hpp"

namespace launcher {

// "{cache}/{app_folder}/{below}", where {cache} is the user's cache folder (on Linux the XDG
// cache home; on Windows the account's temporary folder). Nothing when the user has none.
// Creates nothing.
std::optional<std::filesystem::path> cache_folder_path(std::string_view app_folder,
                                                       const std::filesystem::path& below);

// The same folder, created when missing. On Linux {cache} and every folder above it must not be
// writable by other users unless sticky; the folders from {app_folder} down must be the user's
// own and never links; {app_folder} must not be writable by other users, and each folder of
// `below` is made 0700 (an own folder with wider access is narrowed); missing folders are made
// 0700. A refusal names the folder after `label` ("Update folder {path} is a link"); other
// failures carry the operating system's text.
Result<std::filesystem::path> private_cache_folder(std::string_view label,
                                                   std::string_view app_folder,
                                                   const std::filesystem::path& below);

}  // namespace launcher
