#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <limits>

#include "platform/process_ids.hpp"

namespace launcher {

std::int64_t current_process_id() { return ::getpid(); }

bool process_is_running(std::int64_t id) {
  if (id <= 0 || id > std::numeric_limits<pid_t>::max()) return false;
  // EPERM: the process exists but is another user's.
  return ::kill(static_cast<pid_t>(id), 0) == 0 || errno == EPERM;
}

}  // namespace launcher
