// Runs the command runner as a child process and kills it at a chosen point: after a number of
// progress events read from its standard output, then a further delay (or after a delay alone).
#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace crash_safety {

struct KillPoint {
  std::size_t after_events = 0;  // 0: count from the start
  std::chrono::microseconds delay{0};
};

struct ChildOutcome {
  bool killed = false;  // false: the child ended by itself first
  std::vector<std::string> event_lines;
  std::vector<std::chrono::microseconds> event_times;  // since the start, one per event line
  std::string last_line;  // the last line seen (the answer when the child ended by itself)
  int exit_code = -1;     // when not killed
  std::chrono::microseconds elapsed{0};

  // The last event line seen, empty when none.
  std::string last_event() const { return event_lines.empty() ? "" : event_lines.back(); }
};

// Starts `program` with `arguments` and `environment` ("NAME=value" entries, which replace the
// parent's of the same names; the rest of the parent's stay), standard error discarded. Kills it
// with SIGKILL at `kill` unless it ends first; without `kill` it runs to its end. Returns nothing
// only when the child cannot be started.
std::optional<ChildOutcome> run_child(const std::string& program,
                                      const std::vector<std::string>& arguments,
                                      const std::vector<std::string>& environment,
                                      std::optional<KillPoint> kill);

}  // namespace crash_safety
