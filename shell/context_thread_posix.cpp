/*
 * Starts a POSIX thread with the requested stack size and blocks the caller until the work has
 * run, turning error codes into texts.
 */
#include <pthread.h>

#include <cstring>

#include "shell/context_thread.hpp"

namespace launcher {
namespace {

void* run_work(void* work) {
  (*static_cast<const std::function<void()>*>(work))();
  return nullptr;
}

}  // namespace

Result<void> run_on_thread_with_stack(std::size_t stack_bytes, const std::function<void()>& work) {
  pthread_attr_t attributes;
  if (const int error = pthread_attr_init(&attributes); error != 0)
    return fail(std::strerror(error));
  int error = pthread_attr_setstacksize(&attributes, stack_bytes);
  pthread_t thread{};
  if (error == 0) {
    error =
        pthread_create(&thread, &attributes, run_work, const_cast<std::function<void()>*>(&work));
  }
  pthread_attr_destroy(&attributes);
  if (error != 0) return fail(std::strerror(error));
  // The thread holds only the address of `work`, so returning before it ends could leave it with a
  // dangling pointer.
  pthread_join(thread, nullptr);
  return {};
}

}  // namespace launcher
