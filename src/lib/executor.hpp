// The async runtime of the command layer: every asynchronous command task gets a thread of its
// own, and blocking work (file crunching, repack) goes to a separate pool. A task blocked on the
// network therefore never holds up another call: nothing queues behind it. Owned by the host;
// destroying it waits for every running task.
#pragma once

#include <cstddef>
#include <functional>
#include <future>
#include <memory>
#include <type_traits>
#include <utility>

namespace launcher {

class Executor {
 public:
  explicit Executor(std::size_t blocking_threads = 8);
  ~Executor();
  Executor(const Executor&) = delete;
  Executor& operator=(const Executor&) = delete;

  // Runs `task` on a new thread and returns at once. Throws std::system_error, leaving `task`
  // unrun and unchanged, when the system refuses another thread.
  void spawn(std::function<void()>& task);

  // Runs `work` on the blocking pool; the future carries its result or exception.
  template <class F>
  std::future<std::invoke_result_t<F>> spawn_blocking(F work) {
    auto task = std::make_shared<std::packaged_task<std::invoke_result_t<F>()>>(std::move(work));
    auto result = task->get_future();
    post_blocking([task] { (*task)(); });
    return result;
  }

 private:
  void post_blocking(std::function<void()> work);

  struct Pools;
  std::unique_ptr<Pools> pools_;
};

}  // namespace launcher
