#include "lib/executor.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>

namespace launcher {
namespace {

TEST(Executor, BlockingWorkRunsOnItsOwnPoolAndHandsBackItsResult) {
  Executor executor(1, 1);
  std::promise<std::thread::id> worker_thread;
  std::promise<int> answer;
  executor.spawn([&] {
    worker_thread.set_value(std::this_thread::get_id());
    // The only worker waits for the blocking pool: it must not need a worker itself.
    auto blocking = executor.spawn_blocking([] { return std::this_thread::get_id(); });
    answer.set_value(blocking.get() != std::this_thread::get_id() ? 42 : -1);
  });
  EXPECT_EQ(answer.get_future().get(), 42);
  EXPECT_NE(worker_thread.get_future().get(), std::this_thread::get_id());
}

TEST(Executor, BlockingWorkPassesItsExceptionToTheWaiter) {
  Executor executor(1, 1);
  auto result = executor.spawn_blocking([]() -> int { throw std::runtime_error("disk gone"); });
  EXPECT_THROW(result.get(), std::runtime_error);
}

TEST(Executor, DestructionWaitsForQueuedTasks) {
  std::atomic<int> done = 0;
  {
    Executor executor(1, 1);
    for (int i = 0; i < 3; ++i) {
      executor.spawn([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ++done;
      });
    }
  }
  EXPECT_EQ(done.load(), 3);
}

}  // namespace
}  // namespace launcher
