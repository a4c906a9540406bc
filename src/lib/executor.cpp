#include "lib/executor.hpp"

#include <algorithm>
#include <asio/post.hpp>
#include <asio/thread_pool.hpp>
#include <thread>

namespace launcher {

struct Executor::Pools {
  Pools(std::size_t workers, std::size_t blocking_threads)
      : workers(workers), blocking(blocking_threads) {}
  asio::thread_pool workers;
  asio::thread_pool blocking;
};

Executor::Executor() : Executor(std::max<std::size_t>(2, std::thread::hardware_concurrency()), 8) {}

Executor::Executor(std::size_t workers, std::size_t blocking_threads)
    : pools_(std::make_unique<Pools>(workers, blocking_threads)) {}

Executor::~Executor() {
  // Workers first: a running task may still wait for blocking work, which keeps running.
  pools_->workers.join();
  pools_->blocking.join();
}

void Executor::spawn(std::function<void()> task) { asio::post(pools_->workers, std::move(task)); }

void Executor::post_blocking(std::function<void()> work) {
  asio::post(pools_->blocking, std::move(work));
}

}  // namespace launcher
