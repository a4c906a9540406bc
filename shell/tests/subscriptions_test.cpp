// The page's listener counts: a name is delivered to while any listener of it remains, and
// forgotten with its last one.
#include "shell/subscriptions.hpp"

#include <gtest/gtest.h>

namespace launcher {
namespace {

TEST(Subscriptions, ANameStaysUntilItsLastListenerGoes) {
  Subscriptions subscriptions;
  subscriptions.add("game-patch-progress");
  subscriptions.add("game-patch-progress");
  subscriptions.remove("game-patch-progress");
  EXPECT_TRUE(subscriptions.has("game-patch-progress"));
  subscriptions.remove("game-patch-progress");
  EXPECT_FALSE(subscriptions.has("game-patch-progress"));
  // An unlisten without its listen does not cancel a later listen.
  subscriptions.remove("self-update-progress");
  subscriptions.add("self-update-progress");
  EXPECT_TRUE(subscriptions.has("self-update-progress"));
}

TEST(Subscriptions, NamesWithoutListenersHoldNoEntry) {
  Subscriptions subscriptions;
  for (char tag = 'a'; tag < 'a' + 20; ++tag) subscriptions.add(std::string(1 << 20, tag));
  for (char tag = 'a'; tag < 'a' + 20; ++tag) subscriptions.remove(std::string(1 << 20, tag));
  EXPECT_EQ(subscriptions.names(), 0u);
}

}  // namespace
}  // namespace launcher
