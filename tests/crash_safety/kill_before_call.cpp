// Loaded into the command runner with LD_PRELOAD by crash_safety: counts the renames, links and
// deletions of paths under CRASH_SAFETY_ROOT and kills the process with SIGKILL just before the
// one numbered CRASH_SAFETY_KILL_AT (from 1), so that every edge of every swap window can be
// hit exactly. With CRASH_SAFETY_STOP_AT instead, the syncs of files and folders under the root
// count too (they are what decides what a power cut keeps), and the process stops itself with
// SIGSTOP at that point, after writing one byte to the descriptor CRASH_SAFETY_STOPPED_FD so
// that the parent knows to wait for the stop. With CRASH_SAFETY_PROGRAM, only a process whose
// program file has that name counts, and its process starts (fork) count as well: a test then
// kills one program of several that start each other, also just before it starts the next.
#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

std::atomic<long> counted{0};

bool under_root(const char* path) {
  const char* root = std::getenv("CRASH_SAFETY_ROOT");
  return root != nullptr && path != nullptr && std::strncmp(path, root, std::strlen(root)) == 0;
}

// Whether this process is the one CRASH_SAFETY_PROGRAM names, when it names one.
bool counting_here() {
  const char* program = std::getenv("CRASH_SAFETY_PROGRAM");
  return program == nullptr || std::strcmp(program, program_invocation_short_name) == 0;
}

void count_point() {
  if (!counting_here()) return;
  const long number = counted.fetch_add(1) + 1;
  if (const char* kill_at = std::getenv("CRASH_SAFETY_KILL_AT");
      kill_at != nullptr && number == std::atol(kill_at)) {
    ::raise(SIGKILL);
  }
  const char* stop_at = std::getenv("CRASH_SAFETY_STOP_AT");
  const char* stopped_fd = std::getenv("CRASH_SAFETY_STOPPED_FD");
  if (stop_at != nullptr && stopped_fd != nullptr && number == std::atol(stop_at)) {
    const char byte = 's';
    (void)::write(std::atoi(stopped_fd), &byte, 1);
    ::raise(SIGSTOP);
  }
}

void count_and_maybe_halt(const char* path) {
  if (under_root(path)) count_point();
}

// Syncs count only where a stop is asked for: a kill before one leaves what a kill after the
// write before it leaves.
void count_sync(int descriptor) {
  if (std::getenv("CRASH_SAFETY_STOP_AT") == nullptr) return;
  char path[4096];
  const std::string link = "/proc/self/fd/" + std::to_string(descriptor);
  const ssize_t length = ::readlink(link.c_str(), path, sizeof path - 1);
  if (length <= 0) return;
  path[length] = '\0';
  count_and_maybe_halt(path);
}

template <class Function>
Function next(const char* name) {
  return reinterpret_cast<Function>(::dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" {

int rename(const char* from, const char* to) {
  count_and_maybe_halt(from);
  static const auto real = next<int (*)(const char*, const char*)>("rename");
  return real(from, to);
}

int link(const char* target, const char* name) {
  count_and_maybe_halt(name);
  static const auto real = next<int (*)(const char*, const char*)>("link");
  return real(target, name);
}

int unlink(const char* path) {
  count_and_maybe_halt(path);
  static const auto real = next<int (*)(const char*)>("unlink");
  return real(path);
}

int remove(const char* path) {
  count_and_maybe_halt(path);
  static const auto real = next<int (*)(const char*)>("remove");
  return real(path);
}

pid_t fork() {
  if (std::getenv("CRASH_SAFETY_PROGRAM") != nullptr) count_point();
  static const auto real = next<pid_t (*)()>("fork");
  return real();
}

int fsync(int descriptor) {
  count_sync(descriptor);
  static const auto real = next<int (*)(int)>("fsync");
  return real(descriptor);
}

int fdatasync(int descriptor) {
  count_sync(descriptor);
  static const auto real = next<int (*)(int)>("fdatasync");
  return real(descriptor);
}

}  // extern "C"
