/*
 * Ends the process from one place, `end_process`, which the other two functions reach with their
 * exit code.
 */
#include "shell/fatal_fault.hpp"

#include <cstdio>
#include <cstdlib>
#include <iostream>

namespace launcher {

void fatal_fault(std::string_view text) {
  std::cerr << text << '\n';
  end_process(kFatalExitCode);
}

void end_process(int code) {
  std::cout.flush();
  std::cerr.flush();
  std::fflush(nullptr);
  // `_Exit` flushes no streams itself, hence the flushes before it.
  std::_Exit(code);
}

void end_after_run(const Result<int>& run) {
  if (!run) fatal_fault("error while running the application: " + run.error());
  end_process(*run);
}

}  // namespace launcher
