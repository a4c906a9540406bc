// A fault the program cannot go on from at start-up: its text goes to standard error and the
// process ends with exit code 101 at once, with no further clean-up.
#pragma once

#include <string_view>

namespace launcher {

inline constexpr int kFatalExitCode = 101;

[[noreturn]] void fatal_fault(std::string_view text);

// Ends the process with `code` without running destructors or waiting for worker threads.
[[noreturn]] void end_process(int code);

}  // namespace launcher
