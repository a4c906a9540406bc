// Process start with a command line made by the caller, for programs that read their command
// line by rules of their own instead of the C runtime's (the command interpreter). Windows only.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "platform/process_start.hpp"

namespace launcher {

// Starts the program at the absolute path `program` (never looked up in the search path) with
// `command_line` as its whole command line, its own name first. Otherwise as start_process.
Result<ProcessId> start_process_with_command_line(
    const std::filesystem::path& program, std::wstring command_line,
    const std::optional<std::filesystem::path>& working_dir,
    const std::optional<PassedHandle>& passed = std::nullopt);

}  // namespace launcher
