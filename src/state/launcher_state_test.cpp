/*
 * Checks the launcher error slot and what happens to the two state locks when a holder fails. An
 * exception that leaves the scope of a held guard breaks that lock, and later takes throw a
 * FatalFault with the text the lock was built with. The remaining tests show the limits: the other
 * lock stays usable, and an exception caught inside the locked scope breaks nothing.
 */
#include "state/launcher_state.hpp"

#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>

#include "../../tests/support/test_state.hpp"

namespace launcher {
namespace {

TEST(LauncherErrorSlot, EmptyWithoutStartupWarningForTheWholeRun) {
  auto state = testing::make_test_state();
  EXPECT_EQ(current_launcher_error(*state), std::nullopt);
  // Clearing an already empty slot is allowed and changes nothing.
  clear_launcher_error(*state);
  EXPECT_EQ(current_launcher_error(*state), std::nullopt);
}

TEST(LauncherErrorSlot, KeepsTheWarningOnEveryReadUntilCleared) {
  auto state = testing::make_test_state("Failed to parse launcher auth credentials: x");
  EXPECT_EQ(current_launcher_error(*state), "Failed to parse launcher auth credentials: x");
  // The second read shows that reading copies the warning instead of taking it out.
  EXPECT_EQ(current_launcher_error(*state), "Failed to parse launcher auth credentials: x");
  clear_launcher_error(*state);
  EXPECT_EQ(current_launcher_error(*state), std::nullopt);
  EXPECT_EQ(current_launcher_error(*state), std::nullopt);
}

TEST(LauncherErrorSlot, ClearingWhileHoldingTheCookiesLockIsTheAllowedOrder) {
  auto state = testing::make_test_state("warning");
  {
    auto cookies = state->cookies.lock();
    cookies->cookies["session"] = "1";
    // Takes the second lock while the guard above still holds the first.
    clear_launcher_error(*state);
  }
  EXPECT_EQ(current_launcher_error(*state), std::nullopt);
  // The block above must have ended by now, or this thread would take the cookies lock twice.
  EXPECT_EQ(state->cookies.lock()->cookies.at("session"), "1");
}

template <class Lock>
void fail_while_holding(Lock& lock) {
  try {
    // The guard lives inside the try block, so it is destroyed while the exception unwinds. The
    // catch then stops the exception and lets the test go on with a broken lock.
    auto guard = lock.lock();
    throw std::runtime_error("holder failed");
  } catch (const std::runtime_error&) {
  }
}

struct PoisonCase {
  const char* name;
  bool cookies;  // which of the two locks breaks
  const char* text;
};

class PoisonedLock : public ::testing::TestWithParam<PoisonCase> {};

TEST_P(PoisonedLock, EveryLaterTakeIsAFatalFaultWithItsText) {
  auto state = testing::make_test_state("warning");
  // Takes whichever lock the case is about, for use on this thread and on a second one.
  auto take = [&] {
    if (GetParam().cookies) {
      (void)state->cookies.lock();
    } else {
      (void)current_launcher_error(*state);
    }
  };
  if (GetParam().cookies) {
    fail_while_holding(state->cookies);
  } else {
    fail_while_holding(state->launcher_error);
  }
  // Two rounds, to show that the first fault does not reset the lock.
  for (int attempt = 0; attempt < 2; ++attempt) {
    try {
      take();
      FAIL() << "the lock was taken after its holder failed";
    } catch (const FatalFault& fault) {
      // Compares the characters, not the pointers.
      EXPECT_STREQ(fault.what(), GetParam().text);
    }
  }
  // A fault while taking the broken lock does not break it further or free it, and other
  // threads see the same.
  std::thread other([&] { EXPECT_THROW(take(), FatalFault); });
  // The thread uses `state` and `take` by reference, so it must end before they go out of scope.
  other.join();
}

INSTANTIATE_TEST_SUITE_P(Locks, PoisonedLock,
                         ::testing::Values(PoisonCase{"Cookies", true, "cookie mutex poisoned"},
                                           PoisonCase{"LauncherError", false,
                                                      "launcher error mutex poisoned"}),
                         [](const auto& info) { return info.param.name; });

TEST(PoisonedLock, OneBrokenLockLeavesTheOtherUsable) {
  auto state = testing::make_test_state("warning");
  fail_while_holding(state->cookies);
  // Reading the slot needs only its own lock, so the warning is still there.
  EXPECT_EQ(current_launcher_error(*state), "warning");
  EXPECT_THROW((void)state->cookies.lock(), FatalFault);
}

TEST(PoisonedLock, AFailureCaughtInsideTheLockedScopeDoesNotBreakIt) {
  auto state = testing::make_test_state();
  {
    auto cookies = state->cookies.lock();
    // This try block lies within the guard's scope, so the exception is over before the guard is
    // destroyed.
    try {
      throw std::runtime_error("handled inside");
    } catch (const std::runtime_error&) {
    }
    cookies->login_name = "player";
  }
  EXPECT_EQ(state->cookies.lock()->login_name, "player");
}

}  // namespace
}  // namespace launcher
