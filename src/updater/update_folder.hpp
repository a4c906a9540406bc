// Where downloaded update packages are kept: a folder that belongs to the user alone, so that no
// other account can plant, swap or block the package the updater will install.
#pragma once

#include <cstdio>
#include <filesystem>
#include <optional>
#include <string_view>

#include "lib/result.hpp"

namespace launcher {

inline constexpr std::string_view kUpdateFolderName = "launcher-updates";

// Where the user's update folder for the application `identifier` is: "launcher-updates" in
// "{XDG cache home}/{identifier}" on Linux, in the account's temporary folder on Windows. Creates
// and checks nothing; nothing when the user has no such folder.
std::optional<std::filesystem::path> update_folder_path(std::string_view identifier);

// The same folder, created when missing. On Linux it is made 0700 (an own folder with wider
// access is narrowed to 0700); refused when it or the folder holding it is a link or belongs to
// another user. Fails with the operating system's text or the reason it was refused.
Result<std::filesystem::path> private_update_folder(std::string_view identifier);

// Removes what stands at `name` in the update folder when it is a plain file or a link (the link
// itself, never what it names) of this user's own: a kind of file the launcher and the updater
// leave there. A folder or any other kind stays. Errors are ignored.
void remove_own_file_or_link(const std::filesystem::path& name);

// Creates `file` new for writing, never through a link and never opening what is already there
// (a package left under the same name is removed first). Null, with errno set, on failure.
std::FILE* create_package_file(const std::filesystem::path& file);

}  // namespace launcher
