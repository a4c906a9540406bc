#include "invoke_process.hpp"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <stdexcept>

namespace launcher::testing {

InvokeRun run_invoke(const std::filesystem::path& runner, const std::string& command,
                     const std::vector<std::pair<std::string, std::string>>& environment,
                     const std::filesystem::path& output_file) {
  const pid_t child = fork();
  if (child < 0) throw std::runtime_error("fork failed");
  if (child == 0) {
    const int output = open(output_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (output < 0) _exit(126);
    dup2(output, 1);
    close(output);
    for (const auto& [name, value] : environment) setenv(name.c_str(), value.c_str(), 1);
    execl(runner.c_str(), runner.c_str(), command.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  waitpid(child, &status, 0);

  InvokeRun run = read_printed(output_file);
  run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

InvokeRun read_printed(const std::filesystem::path& output_file) {
  InvokeRun run;
  std::ifstream printed(output_file);
  for (std::string line; std::getline(printed, line);) {
    auto value = nlohmann::json::parse(line);
    if (value.contains("event")) {
      if (value["event"] == "self-update-progress") run.events.push_back(value["payload"]);
    } else {
      run.answer = value;
    }
  }
  return run;
}

}  // namespace launcher::testing
