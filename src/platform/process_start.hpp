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

// An open handle of the caller's (a file descriptor on POSIX) that a started process gets as
// well, under the same number, with the environment variable `variable` set to that number in
// decimal. No other handle of the caller's is passed on.
struct PassedHandle {
  std::intptr_t handle = -1;
  std::string variable;
};

// Starts `program` with `args`, each handed to the new process as exactly one argument (no shell
// sees them). A relative program path is taken relative to the caller's working folder. The new
// process inherits the environment (with `passed`, its variable set too); it runs in
// `working_dir` when given, else in the caller's working folder. Nobody waits for it and it never
// lingers as a zombie of the caller. Answers the new process's id, or the operating system's
// error text. Callable from any thread.
Result<ProcessId> start_process(const std::filesystem::path& program,
                                const std::vector<std::string>& args,
                                const std::optional<std::filesystem::path>& working_dir,
                                const std::optional<PassedHandle>& passed = std::nullopt);

}  // namespace launcher
