// The async runtime of the command layer: worker threads for asynchronous command tasks and a
// separate pool for blocking work (file crunching, repack), so long blocking jobs never starve
// the command workers. Owned by the host; destroying it waits for every queued task.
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
  // Defaults: one worker per hardware thread (at least two) and eight blocking threads.
  Executor();
  Executor(std::size_t workers, std::size_t blocking_threads);
  ~Executor();
  Executor(const Executor&) = delete;
  Executor& operator=(const Executor&) = delete;

  // Runs `task` on a worker thread. Returns at once.
  void spawn(std::function<void()> task);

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
