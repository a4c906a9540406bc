// A fault the program cannot go on from at start-up: its text goes to standard error and the
// process ends with exit code 101 at once, with no further clean-up.
#pragma once

#include <string_view>

#include "lib/result.hpp"

namespace launcher {

inline constexpr int kFatalExitCode = 101;

[[noreturn]] void fatal_fault(std::string_view text);

// Ends the process with `code` without running destructors or waiting for worker threads.
[[noreturn]] void end_process(int code);

// Ends the process as the event loop ended: with its exit code, or with the fatal fault of a
// loop that failed.
[[noreturn]] void end_after_run(const Result<int>& run);

}  // namespace launcher
