/*
 * Runs the work on a Win32 thread and blocks until it ends, which keeps the borrowed `work` alive.
 */
#include <windows.h>

#include "shell/context_thread.hpp"

namespace launcher {
namespace {

DWORD WINAPI run_work(LPVOID work) {
  (*static_cast<const std::function<void()>*>(work))();
  return 0;
}

}  // namespace

Result<void> run_on_thread_with_stack(std::size_t stack_bytes, const std::function<void()>& work) {
  // The flag makes `stack_bytes` the reserved size; without it the value would set the initially
  // committed size.
  HANDLE thread =
      CreateThread(nullptr, stack_bytes, run_work, const_cast<std::function<void()>*>(&work),
                   STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
  if (thread == nullptr)
    return fail("CreateThread failed with error " + std::to_string(GetLastError()));
  WaitForSingleObject(thread, INFINITE);
  CloseHandle(thread);
  return {};
}

}  // namespace launcher
