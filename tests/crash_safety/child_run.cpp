/*
 * Starts a program with posix_spawn, follows it through a pipe, kills it at the wanted moment or
 * lets it end, and reports the result as a ChildOutcome. run_child reads the child's standard
 * output from the pipe as it arrives and counts event lines to set the time of the kill.
 * run_child_until_stopped sends the output to a file and uses the pipe only to learn that the
 * child stops or has ended. Both close the parent's write end right after the start, since the
 * pipe would otherwise never report its end, and both reap the child before its wait status is
 * read.
 */
#include "child_run.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <iterator>
#include <string_view>

#include "platform/spawn_file_actions_posix.hpp"

// POSIX leaves the declaration of this variable to the program.
extern char** environ;

namespace crash_safety {
namespace {

using Clock = std::chrono::steady_clock;

// Owns one descriptor. Copying is off, because two owners would close the same number twice, and
// the second close could hit a descriptor opened in between.
class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  // Closes early and forgets the number, so the destructor does not close it again.
  void reset() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_;
};

// The pointers lead into the buffers of `texts`, which must stay alive and unchanged until the
// spawn. The closing null is how argv and envp mark their end.
std::vector<char*> c_strings(std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  for (auto& text : texts) pointers.push_back(text.data());
  pointers.push_back(nullptr);
  return pointers;
}

// Whether `entry` ("NAME=value") sets a name that one of `entries` sets too. A child reads the
// first of two entries of one name, so an inherited one would win over ours.
bool named_in(const std::vector<std::string>& entries, std::string_view entry) {
  // The '=' is kept in the name, so "HOME=/a" matches "HOME=/b" but not "HOMEPAGE=x".
  const std::string_view name = entry.substr(0, entry.find('=') + 1);
  return std::any_of(entries.begin(), entries.end(),
                     [&](const std::string& given) { return given.starts_with(name); });
}

// Splits what arrived into lines, counting the event lines.
struct LineReader {
  // The bytes after the last newline, kept until a later read completes the line. After "x\nab" it
  // holds "ab"; a following "c\n" makes the line "abc".
  std::string pending;
  ChildOutcome* outcome;
  Clock::time_point started;

  void take(const char* bytes, std::size_t size) {
    pending.append(bytes, size);
    for (std::size_t end; (end = pending.find('\n')) != std::string::npos;) {
      std::string line = pending.substr(0, end);
      pending.erase(0, end + 1);
      if (line.starts_with(R"({"event":)")) {
        outcome->event_lines.push_back(line);
        // The time at which the parent took the line, not when the child wrote it: lines that
        // arrive in one read get nearly the same time.
        outcome->event_times.push_back(
            std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - started));
      }
      // Event lines pass through here as well, so this holds the answer only once the child has
      // printed it last. The move comes after the copy into the event list.
      outcome->last_line = std::move(line);
    }
  }
};

// The child's environment: `environment` first, then the parent's entries it does not name.
std::vector<std::string> child_environment(const std::vector<std::string>& environment) {
  std::vector<std::string> entries = environment;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    if (!named_in(environment, *entry)) entries.emplace_back(*entry);
  }
  return entries;
}

// How a child ended, read from its wait status.
void note_end(int status, ChildOutcome& outcome) {
  // Overwrites whatever was set before, so the wait status has the last word on `killed`. After a
  // signal, `exit_code` stays at -1.
  outcome.killed = WIFSIGNALED(status);
  if (WIFEXITED(status)) outcome.exit_code = WEXITSTATUS(status);
}

}  // namespace

std::optional<ChildOutcome> run_child(const std::string& program,
                                      const std::vector<std::string>& arguments,
                                      const std::vector<std::string>& environment,
                                      std::optional<KillPoint> kill) {
  int ends[2];
  // With close-on-exec the child keeps only the copy that dup2 makes as its standard output, so
  // the pipe ends when that copy is closed.
  if (::pipe2(ends, O_CLOEXEC) != 0) return std::nullopt;
  Fd read_end(ends[0]);
  Fd write_end(ends[1]);

  launcher::SpawnFileActions actions;
  posix_spawn_file_actions_adddup2(actions.get(), write_end.get(), STDOUT_FILENO);
  posix_spawn_file_actions_addopen(actions.get(), STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  std::vector<std::string> argv_texts{program};
  argv_texts.insert(argv_texts.end(), arguments.begin(), arguments.end());
  std::vector<std::string> env_texts = child_environment(environment);
  auto argv = c_strings(argv_texts);
  auto envp = c_strings(env_texts);

  // Taken before the spawn, so a delay counted from the start includes the time the child needs to
  // start up.
  const auto started = Clock::now();
  pid_t child = 0;
  if (posix_spawn(&child, program.c_str(), actions.get(), nullptr, argv.data(), envp.data()) != 0) {
    return std::nullopt;
  }
  write_end.reset();

  ChildOutcome outcome;
  LineReader reader{{}, &outcome, started};
  std::optional<Clock::time_point> deadline;
  if (kill && kill->after_events == 0) deadline = started + kill->delay;
  bool open = true;
  while (open) {
    // At least, not exactly: one read can bring several events. With `after_events` 2 and three
    // lines in one read, the delay starts on the next pass. Once set, the deadline is not moved.
    if (kill && !deadline && outcome.event_lines.size() >= kill->after_events) {
      deadline = Clock::now() + kill->delay;
    }
    int timeout_ms = -1;
    if (deadline) {
      // Rounded up, so a remainder is not taken for zero: 2.4 ms left gives 3 and a wait of 2,
      // while 0.3 ms gives 1 and a wait of 0, repeated until the time has passed.
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline - Clock::now());
      if (left.count() <= 0) {
        ::kill(child, SIGKILL);
        outcome.killed = true;
        break;
      }
      // The last millisecond is polled without waiting, so short delays stay exact.
      timeout_ms = static_cast<int>(left.count() - 1);
    }
    pollfd watch{read_end.get(), POLLIN, 0};
    if (::poll(&watch, 1, timeout_ms) < 0) continue;
    // Not only POLLIN: when the child closes its end with nothing left to read, poll may report
    // just a hang-up, and the read below must still run to see the end.
    if (watch.revents != 0) {
      char buffer[4096];
      const ssize_t got = ::read(read_end.get(), buffer, sizeof buffer);
      if (got <= 0) {
        open = false;
      } else {
        reader.take(buffer, static_cast<std::size_t>(got));
      }
    }
  }

  int status = 0;
  ::waitpid(child, &status, 0);
  outcome.elapsed = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - started);
  // A kill that came after the child had already ended did not interrupt anything; one that
  // the child met on its own (a preloaded kill point) did.
  note_end(status, outcome);
  return outcome;
}

std::optional<ChildOutcome> run_child_until_stopped(const std::string& program,
                                                    const std::vector<std::string>& arguments,
                                                    const std::vector<std::string>& environment,
                                                    const std::filesystem::path& output,
                                                    std::chrono::seconds limit,
                                                    const std::function<void()>& while_stopped) {
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) return std::nullopt;
  Fd read_end(ends[0]);
  Fd write_end(ends[1]);
  // Only the child's copy of the write end stays open across its start.
  ::fcntl(write_end.get(), F_SETFD, 0);

  launcher::SpawnFileActions actions;
  posix_spawn_file_actions_addopen(actions.get(), STDOUT_FILENO, output.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(actions.get(), STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  std::vector<std::string> argv_texts{program};
  argv_texts.insert(argv_texts.end(), arguments.begin(), arguments.end());
  std::vector<std::string> env_texts = environment;
  // An inherited descriptor has the same number in the child. The entry is added before the
  // parent's variables are merged, so an inherited one of this name is left out.
  env_texts.push_back("CRASH_SAFETY_STOPPED_FD=" + std::to_string(write_end.get()));
  env_texts = child_environment(env_texts);
  auto argv = c_strings(argv_texts);
  auto envp = c_strings(env_texts);

  const auto started = Clock::now();
  pid_t child = 0;
  const int spawned =
      posix_spawn(&child, program.c_str(), actions.get(), nullptr, argv.data(), envp.data());
  write_end.reset();
  if (spawned != 0) return std::nullopt;

  // One byte says the child stops; the end of the pipe, that it ended.
  pollfd watch{read_end.get(), POLLIN, 0};
  int ready = 0;
  do {
    // poll takes milliseconds, so a limit of 30 seconds becomes 30000.
    ready = ::poll(&watch, 1, static_cast<int>(limit / std::chrono::milliseconds(1)));
  } while (ready < 0 && errno == EINTR);
  char byte = 0;
  ChildOutcome outcome;
  int status = 0;
  // A timeout skips the read, which would block. A read of 0 bytes means that the child ended
  // without stopping.
  if (ready > 0 && ::read(read_end.get(), &byte, 1) == 1) {
    ::waitpid(child, &status, WUNTRACED);
    // The byte is written before the stop, so only this wait status proves that the child stands
    // still while the callback looks at its files. If the child had already ended, the wait above
    // reaped it; the later one then fails and leaves `status` as it is.
    outcome.stopped = WIFSTOPPED(status);
    if (outcome.stopped) while_stopped();
  }
  // SIGKILL also ends a stopped process, with no need to continue it first.
  if (ready <= 0 || outcome.stopped) ::kill(child, SIGKILL);
  ::waitpid(child, &status, 0);
  outcome.elapsed = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - started);
  note_end(status, outcome);

  std::ifstream written(output, std::ios::binary);
  const std::string text{std::istreambuf_iterator<char>(written), std::istreambuf_iterator<char>()};
  // The output is read once the child is gone, so the event times here tell when the file was
  // read, not when the events happened.
  LineReader reader{{}, &outcome, started};
  reader.take(text.data(), text.size());
  return outcome;
}

}  // namespace crash_safety
