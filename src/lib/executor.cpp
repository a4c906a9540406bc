#include "lib/executor.hpp"

#include <asio/post.hpp>
#include <asio/thread_pool.hpp>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace launcher {

struct Executor::Pools {
  explicit Pools(std::size_t blocking_threads) : blocking(blocking_threads) {}
  std::mutex mutex;
  std::condition_variable all_done;
  std::size_t running = 0;
  asio::thread_pool blocking;
};

Executor::Executor(std::size_t blocking_threads)
    : pools_(std::make_unique<Pools>(blocking_threads)) {}

Executor::~Executor() {
  // Tasks first: a running task may still wait for blocking work, which keeps running.
  {
    std::unique_lock lock(pools_->mutex);
    pools_->all_done.wait(lock, [this] { return pools_->running == 0; });
  }
  pools_->blocking.join();
}

void Executor::spawn(std::function<void()>& task) {
  Pools& pools = *pools_;
  auto owned = std::make_shared<std::function<void()>>(std::move(task));
  {
    std::lock_guard lock(pools.mutex);
    ++pools.running;
  }
  try {
    std::thread([&pools, owned] {
      (*owned)();
      // Whatever the task holds is released before the destructor may go on.
      *owned = nullptr;
      std::lock_guard lock(pools.mutex);
      if (--pools.running == 0) pools.all_done.notify_all();
    }).detach();
  } catch (const std::system_error&) {
    task = std::move(*owned);
    std::lock_guard lock(pools.mutex);
    --pools.running;
    throw;
  }
}

void Executor::post_blocking(std::function<void()> work) {
  asio::post(pools_->blocking, std::move(work));
}

}  // namespace launcher
