#include <windows.h>

#include "platform/process_ids.hpp"

namespace launcher {

std::int64_t current_process_id() { return GetCurrentProcessId(); }

bool process_is_running(std::int64_t id) {
  if (id <= 0 || id > MAXDWORD) return false;
  HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(id));
  // Access denied: the process exists but is another user's.
  if (process == nullptr) return GetLastError() == ERROR_ACCESS_DENIED;
  const bool running = WaitForSingleObject(process, 0) == WAIT_TIMEOUT;
  CloseHandle(process);
  return running;
}

}  // namespace launcher
