// The queue between emitting threads and the page: what survives while payloads wait.
#include "shell/event_queue.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <thread>

namespace launcher {
namespace {

using nlohmann::json;

// The payload is JSON text, parsed in the test body, so that a whole sequence can be written as a
// literal.
struct Pushed {
  const char* name;
  const char* payload;
};

// The title becomes part of the test's name, so it must be unique and hold only letters, digits
// and underscores.
struct QueueCase {
  const char* title;
  std::vector<Pushed> pushed;
  std::vector<Pushed> taken;
};

class EventQueueSequence : public testing::TestWithParam<QueueCase> {};

// Pushes the whole sequence before a single take, so every replacement happens while the payloads
// wait. Names and payloads are then compared position by position, which checks the order as well.
TEST_P(EventQueueSequence, KeepsEachEventsLastRecordAndEveryStageChangeInOrder) {
  EventQueue queue;
  for (const Pushed& event : GetParam().pushed) {
    queue.push(event.name, json::parse(event.payload));
  }
  std::vector<QueuedEvent> expected;
  for (const Pushed& event : GetParam().taken) {
    expected.push_back({event.name, json::parse(event.payload)});
  }
  const auto taken = queue.take();
  // Must stop the test on a mismatch, because the loop below uses the same index for both lists.
  ASSERT_EQ(taken.size(), expected.size());
  for (std::size_t i = 0; i < taken.size(); ++i) {
    EXPECT_EQ(taken[i].name, expected[i].name) << i;
    EXPECT_EQ(taken[i].payload, expected[i].payload) << i;
  }
  EXPECT_TRUE(queue.take().empty());
}

constexpr const char* kPatch = "game-patch-progress";
constexpr const char* kUpdate = "self-update-progress";

// A payload replaces the waiting one of its event only while the stage stays the same. In
// EveryStageChangeSurvives six pushes leave four: index 1 replaces 0, "downloaded" ends that run,
// then 3 replaces 2 and is followed by its own "downloaded". In EventsDoNotReplaceEachOther the
// newer patch payload comes out after the update event, so a replacement takes the place of its
// own push, not that of the record it replaces. A missing stage, a numeric stage and a non-object
// count as one shared stage, which leaves "[1]" from the first three.
INSTANTIATE_TEST_SUITE_P(
    Sequences, EventQueueSequence,
    testing::Values(QueueCase{"NewestOfOneStageWins",
                              {{kPatch, R"({"stage":"repacking","fileIndex":0})"},
                               {kPatch, R"({"stage":"repacking","fileIndex":1})"},
                               {kPatch, R"({"stage":"repacking","fileIndex":2})"}},
                              {{kPatch, R"({"stage":"repacking","fileIndex":2})"}}},
                    QueueCase{"EveryStageChangeSurvives",
                              {{kPatch, R"({"stage":"downloading","fileIndex":0})"},
                               {kPatch, R"({"stage":"downloading","fileIndex":1})"},
                               {kPatch, R"({"stage":"downloaded","fileIndex":1})"},
                               {kPatch, R"({"stage":"downloading","fileIndex":2})"},
                               {kPatch, R"({"stage":"downloading","fileIndex":3})"},
                               {kPatch, R"({"stage":"downloaded","fileIndex":3})"}},
                              {{kPatch, R"({"stage":"downloading","fileIndex":1})"},
                               {kPatch, R"({"stage":"downloaded","fileIndex":1})"},
                               {kPatch, R"({"stage":"downloading","fileIndex":3})"},
                               {kPatch, R"({"stage":"downloaded","fileIndex":3})"}}},
                    QueueCase{"FinalRecordFollowsTheLastProgress",
                              {{kPatch, R"({"stage":"repacking","totalDownloaded":1})"},
                               {kPatch, R"({"stage":"repacking","totalDownloaded":2})"},
                               {kPatch, R"({"stage":"repacked","totalDownloaded":2})"}},
                              {{kPatch, R"({"stage":"repacking","totalDownloaded":2})"},
                               {kPatch, R"({"stage":"repacked","totalDownloaded":2})"}}},
                    QueueCase{"OlderPayloadOfAStageBeforeAChangeIsKept",
                              {{kUpdate, R"({"stage":"downloading","downloaded":1})"},
                               {kUpdate, R"({"stage":"verifying","downloaded":9})"},
                               {kUpdate, R"({"stage":"downloading","downloaded":2})"}},
                              {{kUpdate, R"({"stage":"downloading","downloaded":1})"},
                               {kUpdate, R"({"stage":"verifying","downloaded":9})"},
                               {kUpdate, R"({"stage":"downloading","downloaded":2})"}}},
                    QueueCase{"EventsDoNotReplaceEachOther",
                              {{kPatch, R"({"stage":"applying","fileIndex":0})"},
                               {kUpdate, R"({"stage":"checking"})"},
                               {kPatch, R"({"stage":"applying","fileIndex":1})"}},
                              {{kUpdate, R"({"stage":"checking"})"},
                               {kPatch, R"({"stage":"applying","fileIndex":1})"}}},
                    QueueCase{
                        "PayloadsWithoutAStageTextShareOne",
                        {{kPatch, R"({"message":"a"})"},
                         {kPatch, R"({"stage":3})"},
                         {kPatch, "[1]"},
                         {kPatch, R"({"stage":"applied"})"},
                         {kPatch, "null"}},
                        {{kPatch, "[1]"}, {kPatch, R"({"stage":"applied"})"}, {kPatch, "null"}}}),
    [](const auto& info) { return info.param.title; });

TEST(EventQueue, AsksForATakeOnlyWhenItWasEmpty) {
  EventQueue queue;
  // True tells the emitter to schedule a take; pushes made before that take get false, because the
  // take will collect them too. Nothing is replaced here, as the two patch stages differ and the
  // third event has another name, so three come out. The emptied queue then asks again.
  EXPECT_TRUE(queue.push(kPatch, json{{"stage", "applying"}}));
  EXPECT_FALSE(queue.push(kPatch, json{{"stage", "applied"}}));
  EXPECT_FALSE(queue.push(kUpdate, json{{"stage", "idle"}}));
  EXPECT_EQ(queue.take().size(), 3u);
  EXPECT_TRUE(queue.push(kPatch, json{{"stage", "applied"}}));
}

// Emitters on several threads against a reader that takes while they push: each emitter's
// payloads come out in its own order, with every stage change and its last record.
TEST(EventQueue, ConcurrentEmittersKeepTheirOrderStagesAndLastRecord) {
  // With 20000 payloads and 1000 to a stage, each emitter passes through 20 stages.
  constexpr int kEmitters = 4;
  constexpr int kPayloads = 20000;
  constexpr int kStageLength = 1000;
  EventQueue queue;
  // Set to the full count before any thread starts, so the reading loop cannot end before the
  // emitters have run.
  std::atomic<int> running = kEmitters;
  std::vector<std::thread> emitters;
  for (int e = 0; e < kEmitters; ++e) {
    emitters.emplace_back([&, e] {
      for (int i = 0; i < kPayloads; ++i) {
        // Each emitter has an event name of its own, so its order can be checked apart from the
        // others. Integer division gives the stage: 999 is still in stage 0, 1000 begins stage 1.
        queue.push("event" + std::to_string(e),
                   json{{"stage", std::to_string(i / kStageLength)}, {"value", i}});
      }
      --running;
    });
  }
  // Touched by the reading thread alone, so it needs no lock; only the queue is shared with the
  // emitters.
  std::map<std::string, std::vector<int>> seen;
  auto drain = [&] {
    for (QueuedEvent& event : queue.take()) {
      seen[event.name].push_back(event.payload["value"].get<int>());
    }
  };
  while (running > 0) drain();
  for (std::thread& emitter : emitters) emitter.join();
  // An emitter may push its last payload after the loop's final take and then bring the counter to
  // zero. This take, made after all have been joined, collects what was left.
  drain();

  ASSERT_EQ(seen.size(), static_cast<std::size_t>(kEmitters));
  for (const auto& [name, values] : seen) {
    // Sorted and without equal neighbours means strictly rising. Gaps are expected, since payloads
    // of one stage may replace each other before a take.
    EXPECT_TRUE(std::is_sorted(values.begin(), values.end()) &&
                std::adjacent_find(values.begin(), values.end()) == values.end())
        << name;
    // The last payload, 19999, has no successor that could replace it, so it must arrive.
    EXPECT_EQ(values.back(), kPayloads - 1) << name;
    for (int stage = 0; stage < kPayloads / kStageLength; ++stage) {
      // One value from each stage is enough: for stage 3, any from 3000 to 3999.
      EXPECT_TRUE(std::ranges::any_of(values, [&](int v) { return v / kStageLength == stage; }))
          << name << " lost stage " << stage;
    }
  }
}

}  // namespace
}  // namespace launcher
