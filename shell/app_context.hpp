// Start-up step that builds the application configuration on a thread with an 8 MiB stack.
#pragma once

#include <span>

#include "shell/app_config.hpp"

namespace launcher {

// Main thread, once, at start. Ends the process with exit code 101 when the thread cannot be
// started (the fatal fault "unable to create thread with 8MiB stack") or when building the
// configuration fails (after one line on standard error).
AppConfig build_app_context(std::span<const EmbeddedAsset> page_table,
                            std::span<const EmbeddedAsset> icon_table);

}  // namespace launcher
