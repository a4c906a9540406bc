// Runs one piece of start-up work on a thread of its own with a given stack size.
#pragma once

#include <cstddef>
#include <functional>

#include "lib/result.hpp"

namespace launcher {

inline constexpr std::size_t kContextStackBytes = 8 * 1024 * 1024;

// Starts a thread with a stack of `stack_bytes`, runs `work` on it and waits for it to end.
// Fails with the system's reason when the thread cannot be started.
Result<void> run_on_thread_with_stack(std::size_t stack_bytes, const std::function<void()>& work);

}  // namespace launcher
