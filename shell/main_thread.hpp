// Hands work to the GTK main loop (the default GLib main context).
#pragma once

#include <functional>

namespace launcher {

// Runs `work` on the main thread: at once when called there while the loop owns the context,
// otherwise queued behind earlier work (work posted by one thread runs in posting order).
// Work queued after the loop has ended never runs. Callable from any thread.
void run_on_main_thread(std::function<void()> work);

// Queues `work` on the main loop even when called from the main thread, so that it runs
// after the current call has returned.
void post_to_main_loop(std::function<void()> work);

}  // namespace launcher
