// Runs the command runner (or a copy of it) as a real process and reads what it printed.
#pragma once

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

namespace launcher::testing {

struct InvokeRun {
  int exit_code = -1;
  std::vector<nlohmann::json> events;  // payloads of "self-update-progress", in order
  nlohmann::json answer;               // {"ok":...} or {"error":...}
};

// What a command runner printed into `output_file`; the exit code stays unknown (-1).
InvokeRun read_printed(const std::filesystem::path& output_file);

// Runs `runner COMMAND` with `environment` added to this process's environment and waits for
// it alone (processes it starts are not waited for). Standard output goes through a file, so a
// started process that keeps it open cannot hold the run up. A `wrapper` (an absolute program
// path and its arguments) runs the runner as its own last arguments, to run it with fewer rights
// or in a namespace of its own.
InvokeRun run_invoke(const std::filesystem::path& runner, const std::string& command,
                     const std::vector<std::pair<std::string, std::string>>& environment,
                     const std::filesystem::path& output_file,
                     const std::vector<std::string>& wrapper = {});

}  // namespace launcher::testing
