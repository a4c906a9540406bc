// The script that deletes the finalizing copy of the updater a moment after it has ended, and
// then itself.
#pragma once

#include <filesystem>
#include <string>

#include "lib/result.hpp"
#include "platform/process_start.hpp"

namespace updater {

// The script's text; `self` is the finalizing copy's executable and `folder` the folder that the
// script is written into and runs in. No character of either path can change what the script
// does, and the script calls every program by its whole path, whatever the search path. Fails
// with the system's text where the system's programs cannot be located.
launcher::Result<std::string> cleanup_script_text(const std::filesystem::path& self,
                                                  const std::filesystem::path& folder);

// Starts the system's interpreter on `script` (a full path) with the script's folder as working
// folder, without waiting for it. Fails with the system's text.
launcher::Result<launcher::ProcessId> start_cleanup_script(const std::filesystem::path& script);

}  // namespace updater
