// Asking the site which files bring a client of one server up from a local patch level.
#pragma once

#include <cstdint>
#include <string>

#include "game/launcher_patch_list.hpp"
#include "lib/result.hpp"
#include "state/launcher_state.hpp"

namespace launcher {

// GET launcherPatches?server_slug=...&version=... through the standard answer sequence.
// Runs on the calling thread; only reads the shared state.
Result<LauncherPatchList> fetch_launcher_patch_list(const LauncherState& state,
                                                    const std::string& server_slug,
                                                    std::uint32_t patch_level);

}  // namespace launcher
