// The page's listener counts: a name is delivered to while any listener of it remains, and
// forgotten with its last one.
#include "shell/subscriptions.hpp"

#include <gtest/gtest.h>

namespace launcher {
namespace {

TEST(Subscriptions, ANameStaysUntilItsLastListenerGoes) {
  Subscriptions subscriptions;
  EXPECT_TRUE(subscriptions.add("game-patch-progress").ok());
  EXPECT_TRUE(subscriptions.add("game-patch-progress").ok());
  subscriptions.remove("game-patch-progress");
  EXPECT_TRUE(subscriptions.has("game-patch-progress"));
  subscriptions.remove("game-patch-progress");
  EXPECT_FALSE(subscriptions.has("game-patch-progress"));
  // An unlisten without its listen does not cancel a later listen.
  subscriptions.remove("self-update-progress");
  EXPECT_TRUE(subscriptions.add("self-update-progress").ok());
  EXPECT_TRUE(subscriptions.has("self-update-progress"));
}

TEST(Subscriptions, NamesWithoutListenersHoldNoEntry) {
  Subscriptions subscriptions;
  for (char tag = 'a'; tag < 'a' + 20; ++tag) {
    ASSERT_TRUE(subscriptions.add(std::string(kMaxEventNameBytes, tag)).ok());
  }
  for (char tag = 'a'; tag < 'a' + 20; ++tag) {
    subscriptions.remove(std::string(kMaxEventNameBytes, tag));
  }
  EXPECT_EQ(subscriptions.names(), 0u);
}

TEST(Subscriptions, NamesAreBoundedInCountAndLength) {
  Subscriptions subscriptions;
  for (std::size_t i = 0; i < kMaxEventNames; ++i) {
    ASSERT_TRUE(subscriptions.add("event-" + std::to_string(i)).ok()) << i;
  }
  // More listeners of a name already there cost no new name.
  EXPECT_TRUE(subscriptions.add("event-0").ok());
  auto past = subscriptions.add("one-too-many");
  ASSERT_FALSE(past.ok());
  EXPECT_EQ(past.error(), "Refused: the page listens to at most 64 event names");
  EXPECT_FALSE(subscriptions.has("one-too-many"));
  subscriptions.remove("event-1");
  EXPECT_TRUE(subscriptions.add("one-too-many").ok());

  Subscriptions fresh;
  auto too_long = fresh.add(std::string(kMaxEventNameBytes + 1, 'n'));
  ASSERT_FALSE(too_long.ok());
  EXPECT_EQ(too_long.error(), "Refused: an event name is at most 128 bytes");
  EXPECT_EQ(fresh.names(), 0u);
}

}  // namespace
}  // namespace launcher
