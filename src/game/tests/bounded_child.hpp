// Runs a piece of a test in a child process under a deadline, for code that a fault would make
// wait or read forever (a pipe with no writer, an endless device): the test then fails with a
// message instead of hanging the run. The deadline is a guard only; the parent waits for the
// child's answer, never for time to pass.
#pragma once

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace launcher::testing {

// The child's whole life: it sends what `work` answers to `out` and ends. It never returns, also
// when `work` throws: the exception would carry the child, a copy of the test process, back into
// the test, which would run on beside its parent and, on its way out, delete the parent's
// temporary folders.
[[noreturn]] inline void answer_and_end(int out, const std::function<std::string()>& work) {
  int status = 1;
  try {
    const std::string text = work();
    std::size_t sent = 0;
    while (sent < text.size()) {
      const ssize_t n = ::write(out, text.data() + sent, text.size() - sent);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      sent += static_cast<std::size_t>(n);
    }
    if (sent == text.size()) status = 0;
  } catch (...) {
    constexpr std::string_view kThrew = "answer_in_child: the child's work threw\n";
    (void)!::write(STDERR_FILENO, kThrew.data(), kThrew.size());
  }
  ::_exit(status);
}

// The text `work` answers in a child process; nothing when the child did not end with it within
// `deadline` (it is then killed), or ended without it (`work` threw).
inline std::optional<std::string> answer_in_child(std::chrono::milliseconds deadline,
                                                  const std::function<std::string()>& work) {
  int ends[2];
  if (::pipe(ends) != 0) return std::nullopt;
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(ends[0]);
    answer_and_end(ends[1], work);
  }
  ::close(ends[1]);
  std::string text;
  bool ended = false;
  const auto until = std::chrono::steady_clock::now() + deadline;
  while (child > 0 && !ended) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        until - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    pollfd readable{ends[0], POLLIN, 0};
    const int ready = ::poll(&readable, 1, static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) break;
    char buffer[4096];
    const ssize_t n = ::read(ends[0], buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) break;
    ended = n == 0;  // the child closed its end: it has answered
    text.append(buffer, static_cast<std::size_t>(n > 0 ? n : 0));
  }
  ::close(ends[0]);
  if (child <= 0) return std::nullopt;
  if (!ended) ::kill(child, SIGKILL);
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  if (!ended || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
  return text;
}

}  // namespace launcher::testing
