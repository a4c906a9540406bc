// The updater's log and its clean-up of temporary files; neither ever fails.
#pragma once

#include <filesystem>
#include <string_view>

namespace updater {

// Appends `message` as one line to the log; a log that cannot be written is silently skipped.
void log_message(const std::filesystem::path& log, std::string_view message);

// Removes a folder with everything in it, or a file; does nothing when neither exists.
void cleanup_path(const std::filesystem::path& path);

}  // namespace updater
