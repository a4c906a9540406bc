// The XDG base folders on Linux: a variable that names an absolute folder, else a folder below
// the home folder.
#pragma once

#include <filesystem>
#include <optional>

namespace launcher {

// The folder `variable` names when it is absolute (relative values are ignored, as the XDG base
// directory rules ask), else `below_home` inside an absolute $HOME; nothing without either.
std::optional<std::filesystem::path> xdg_dir(const char* variable, const char* below_home);

}  // namespace launcher
