/*
 * Runs the executor with real threads to check that blocking work stays off the waiting task's
 * thread, that its exception reaches the future, that stuck tasks delay no new one, and that
 * destruction waits. Promises and futures carry most results out of the tasks, so those checks
 * need no guess at timing.
 */
#include "lib/executor.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>

namespace launcher {
namespace {

using namespace std::chrono_literals;

// Executor::spawn takes an lvalue reference so that it can give the task back on failure; the
// parameter here gives a lambda a name to bind to.
void spawn(Executor& executor, std::function<void()> task) { executor.spawn(task); }

TEST(Executor, BlockingWorkRunsOnItsOwnPoolAndHandsBackItsResult) {
  // One pool thread is enough: the task waiting in get() holds a thread of its own.
  Executor executor(1);
  std::promise<std::thread::id> worker_thread;
  std::promise<int> answer;
  spawn(executor, [&] {
    worker_thread.set_value(std::this_thread::get_id());
    auto blocking = executor.spawn_blocking([] { return std::this_thread::get_id(); });
    answer.set_value(blocking.get() != std::this_thread::get_id() ? 42 : -1);
  });
  EXPECT_EQ(answer.get_future().get(), 42);
  EXPECT_NE(worker_thread.get_future().get(), std::this_thread::get_id());
}

TEST(Executor, BlockingWorkPassesItsExceptionToTheWaiter) {
  Executor executor(1);
  auto result = executor.spawn_blocking([]() -> int { throw std::runtime_error("disk gone"); });
  EXPECT_THROW(result.get(), std::runtime_error);
}

// A task stuck (on the network, say) must not hold up the next one: nothing queues.
TEST(Executor, ATaskRunsAtOnceWhileAHundredOthersAreBlocked) {
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::atomic<int> blocked = 0;
  // Declared after `blocked`, so it is destroyed first and waits for the tasks that use the
  // counter.
  Executor executor(1);
  for (int i = 0; i < 100; ++i) {
    spawn(executor, [&blocked, released] {
      ++blocked;
      released.wait();
    });
  }
  std::promise<void> ran;
  spawn(executor, [&] { ran.set_value(); });
  EXPECT_EQ(ran.get_future().wait_for(60s), std::future_status::ready);
  // Without this the hundred tasks would never end, and the executor's destructor would wait for
  // them forever.
  release.set_value();
}

TEST(Executor, DestructionWaitsForRunningTasks) {
  std::atomic<int> done = 0;
  {
    Executor executor(1);
    for (int i = 0; i < 3; ++i) {
      spawn(executor, [&] {
        std::this_thread::sleep_for(10ms);
        ++done;
      });
    }
  }
  EXPECT_EQ(done.load(), 3);
}

}  // namespace
}  // namespace launcher
