// The updater program: reads its command line, runs install or finalize mode, answers the exit
// code. Single-threaded.
#pragma once

#include <string>
#include <vector>

namespace updater {

// `args` is the whole command line, the program's own path first. Answers 0 when the mode's work
// succeeded; otherwise writes "Updater failed: {message}" to standard error and answers 1.
int run_updater(const std::vector<std::string>& args);

}  // namespace updater
