// Loaded into the command runner with LD_PRELOAD by crash_safety --each-file-operation: counts
// the renames, links and deletions of paths under CRASH_SAFETY_ROOT and kills the process with
// SIGKILL just before the one numbered CRASH_SAFETY_KILL_AT (from 1), so that every edge of
// every swap window can be hit exactly.
#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>

#include <atomic>
#include <cstdlib>
#include <cstring>

namespace {

std::atomic<long> counted{0};

void count_and_maybe_die(const char* path) {
  const char* root = std::getenv("CRASH_SAFETY_ROOT");
  const char* kill_at = std::getenv("CRASH_SAFETY_KILL_AT");
  if (root == nullptr || kill_at == nullptr || path == nullptr) return;
  if (std::strncmp(path, root, std::strlen(root)) != 0) return;
  if (counted.fetch_add(1) + 1 == std::atol(kill_at)) ::raise(SIGKILL);
}

template <class Function>
Function next(const char* name) {
  return reinterpret_cast<Function>(::dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" {

int rename(const char* from, const char* to) {
  count_and_maybe_die(from);
  static const auto real = next<int (*)(const char*, const char*)>("rename");
  return real(from, to);
}

int link(const char* target, const char* name) {
  count_and_maybe_die(name);
  static const auto real = next<int (*)(const char*, const char*)>("link");
  return real(target, name);
}

int unlink(const char* path) {
  count_and_maybe_die(path);
  static const auto real = next<int (*)(const char*)>("unlink");
  return real(path);
}

int remove(const char* path) {
  count_and_maybe_die(path);
  static const auto real = next<int (*)(const char*)>("remove");
  return real(path);
}

}  // extern "C"
