// Starting another program without waiting for it (the game client, the updater, the launcher,
// the updater's clean-up script).
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "lib/result.hpp"

namespace launcher {

using ProcessId = std::int64_t;

// Starts `program` with `args`, each handed to the new process as exactly one argument (no shell
// sees them). A relative program path is taken relative to the caller's working folder. The new
// process inherits the environment; it runs in `working_dir` when given, else in the caller's
// working folder. Nobody waits for it and it never lingers as a zombie of the caller. Answers the
// new process's id, or the operating system's error text. Callable from any thread.
Result<ProcessId> start_process(const std::filesystem::path& program,
                                const std::vector<std::string>& args,
                                const std::optional<std::filesystem::path>& working_dir);

}  // namespace launcher
