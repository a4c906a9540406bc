// The per-user folder for application data that follows the user (XDG config home on Linux,
// the roaming application data folder on Windows).
#pragma once

#include <filesystem>
#include <optional>

namespace launcher {

// Nothing when the platform cannot name it. Reads the environment on every call.
std::optional<std::filesystem::path> user_config_dir();

}  // namespace launcher
