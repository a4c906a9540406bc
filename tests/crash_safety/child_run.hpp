// Runs the command runner as a child process and kills it at a chosen point: after a number of
// progress events read from its standard output, then a further delay (or after a delay alone),
// or once it has stopped itself at a file operation.
#pragma once

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace crash_safety {

struct KillPoint {
  std::size_t after_events = 0;  // 0: count from the start
  std::chrono::microseconds delay{0};
};

struct ChildOutcome {
  bool killed = false;   // false: the child ended by itself first
  bool stopped = false;  // it stopped itself at the preloaded stop point before it was killed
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

// Starts `program` like run_child, for a child that the preloaded library stops
// (CRASH_SAFETY_STOP_AT): the child is given CRASH_SAFETY_STOPPED_FD, on which it says that it
// stops, and its standard output goes to `output`. Waits for that or for the child's end, at
// most `limit`; while the child is stopped, `while_stopped` runs, and then the child is killed.
// A child that does neither within `limit` is killed too (`killed` without `stopped`).
// Returns nothing only when the child cannot be started.
std::optional<ChildOutcome> run_child_until_stopped(const std::string& program,
                                                    const std::vector<std::string>& arguments,
                                                    const std::vector<std::string>& environment,
                                                    const std::filesystem::path& output,
                                                    std::chrono::seconds limit,
                                                    const std::function<void()>& while_stopped);

}  // namespace crash_safety
