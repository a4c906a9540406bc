// Starting the launcher from the updater, whichever way the updater ends: the player is never
// left without one.
#pragma once

#include <filesystem>
#include <string_view>

#include "lib/result.hpp"

namespace updater {

// Lets go of the install folder's update lock, logs "{announcement}{program}" to `log` and starts
// the launcher `program` without arguments in `install_folder`. Fails with "Failed to restart
// launcher: {the system's text}".
launcher::Result<void> restart_launcher(const std::filesystem::path& program,
                                        const std::filesystem::path& install_folder,
                                        const std::filesystem::path& log,
                                        std::string_view announcement);

}  // namespace updater
