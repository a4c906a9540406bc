/*
 * Runs a command through a runner program in a child process and turns what it printed into an
 * InvokeRun. The child's standard output goes to a file, which is parsed as one JSON value per
 * line after the wait for the child. Standard error stays as inherited.
 */
#include "invoke_process.hpp"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <stdexcept>

namespace launcher::testing {

InvokeRun run_invoke(const std::filesystem::path& runner, const std::string& command,
                     const std::vector<std::pair<std::string, std::string>>& environment,
                     const std::filesystem::path& output_file,
                     const std::vector<std::string>& wrapper) {
  // Everything the child needs is made before the fork: the test site's threads may hold the
  // allocator's lock at that moment, and a child that allocated would wait for it for ever.
  std::vector<std::string> overrides;
  for (const auto& [name, value] : environment) overrides.push_back(name + "=" + value);
  std::vector<char*> envp;
  for (char** variable = environ; *variable != nullptr; ++variable) {
    const std::string_view text(*variable);
    const bool overridden = std::ranges::any_of(environment, [&](const auto& item) {
      // The '=' must follow the name directly, so overriding PATH drops "PATH=/bin" but keeps
      // "PATHEXT=x".
      return text.starts_with(item.first) && text.substr(item.first.size()).starts_with('=');
    });
    if (!overridden) envp.push_back(*variable);
  }
  // These pointers reach into the strings of overrides, which must not change from here on.
  for (std::string& item : overrides) envp.push_back(item.data());
  envp.push_back(nullptr);
  std::vector<std::string> words = wrapper;
  // With an empty wrapper the runner itself becomes argv[0]; execve searches no PATH, so that word
  // must be a usable path.
  words.insert(words.end(), {runner.string(), command});
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  const int output = open(output_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (output < 0) throw std::runtime_error("cannot write " + output_file.string());
  const pid_t child = fork();
  if (child < 0) {
    close(output);
    throw std::runtime_error("fork failed");
  }
  if (child == 0) {
    // The duplicate on descriptor 1 lacks close-on-exec, so it survives execve while the original
    // closes.
    dup2(output, 1);
    execve(argv[0], argv.data(), envp.data());
    // Reached only if execve fails; _exit skips the exit handlers and stdio buffers copied from
    // the parent.
    _exit(127);
  }
  close(output);
  int status = 0;
  waitpid(child, &status, 0);

  InvokeRun run = read_printed(output_file);
  // A child ended by a signal has no exit code and reports -1.
  run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

InvokeRun read_printed(const std::filesystem::path& output_file) {
  InvokeRun run;
  std::ifstream printed(output_file);
  for (std::string line; std::getline(printed, line);) {
    auto value = nlohmann::json::parse(line);
    if (value.contains("event")) {
      // Other events are dropped.
      if (value["event"] == "self-update-progress") run.events.push_back(value["payload"]);
    } else {
      // The last line without an "event" key wins.
      run.answer = value;
    }
  }
  return run;
}

}  // namespace launcher::testing
