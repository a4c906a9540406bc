#include "shell/main_thread.hpp"

#include <glib.h>

// GLib hands the work over under its own futex-based lock, which ThreadSanitizer cannot see;
// these two marks tell it that posting happens before running.
#if defined(__SANITIZE_THREAD__)
extern "C" void __tsan_acquire(void* address);
extern "C" void __tsan_release(void* address);
#endif

namespace launcher {
namespace {

void mark_handed_over([[maybe_unused]] void* work) {
#if defined(__SANITIZE_THREAD__)
  __tsan_release(work);
#endif
}

void mark_taken_over([[maybe_unused]] void* work) {
#if defined(__SANITIZE_THREAD__)
  __tsan_acquire(work);
#endif
}

gboolean run_once(gpointer data) {
  mark_taken_over(data);
  (*static_cast<std::function<void()>*>(data))();
  return G_SOURCE_REMOVE;
}

void destroy_work(gpointer data) {
  mark_taken_over(data);
  delete static_cast<std::function<void()>*>(data);
}

std::function<void()>* hand_over(std::function<void()> work) {
  auto* moved = new std::function<void()>(std::move(work));
  mark_handed_over(moved);
  return moved;
}

}  // namespace

void run_on_main_thread(std::function<void()> work) {
  g_main_context_invoke_full(nullptr, G_PRIORITY_DEFAULT, run_once, hand_over(std::move(work)),
                             destroy_work);
}

void post_to_main_loop(std::function<void()> work) {
  g_idle_add_full(G_PRIORITY_DEFAULT, run_once, hand_over(std::move(work)), destroy_work);
}

}  // namespace launcher
