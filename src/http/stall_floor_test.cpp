// The stall floor on a clock of its own: a site's rhythm given as bursts at fixed times.
#include "http/stall_floor.hpp"

#include <gtest/gtest.h>

#include <optional>

namespace launcher::curl {
namespace {

using namespace std::chrono_literals;
using Clock = StallFloor::Clock;
using Millis = std::chrono::milliseconds;

struct Rhythm {
  Millis first;         // after the head
  Millis every;         // between bursts
  std::uint64_t bytes;  // per burst
};

// When, after the head, a 60-second floor breaks for a site of this rhythm, as the transfer
// looks at it: at each burst before taking it, and once a second in between. Nothing within
// `run` is nullopt.
std::optional<Millis> break_time(const Rhythm& rhythm, Millis run) {
  const Clock::time_point head{};
  StallFloor floor(60s);
  floor.start(head);
  Millis next_burst = rhythm.first;
  for (Millis now{0}; now <= run; now += 100ms) {
    while (next_burst <= now) {
      if (floor.broken(head + next_burst)) return next_burst;
      floor.add(rhythm.bytes, head + next_burst);
      next_burst += rhythm.every;
    }
    if (now % 1s == 0ms && floor.broken(head + now)) return now;
  }
  return std::nullopt;
}

TEST(StallFloor, EverySixtySecondsOfTheTransferHoldsSixtyBytes) {
  const struct {
    const char* name;
    Rhythm rhythm;
    std::optional<Millis> breaks_at;
  } cases[] = {
      {"a byte a second", {0ms, 1s, 1}, std::nullopt},
      {"sixty bytes every 59 s", {0ms, 59s, 60}, std::nullopt},
      {"a megabyte every 30 s", {0ms, 30s, 1 << 20}, std::nullopt},
      // Below the floor whatever the phase of the checks: each case ends within two minutes.
      {"sixty bytes every 61 s", {0ms, 61s, 60}, 61s},
      {"sixty bytes every 62 s, the first late", {30s, 62s, 60}, 91s},
      {"sixty bytes every 61 s, the first a moment late", {1ms, 61s, 60}, 61s},
      {"a byte every 1.01 s", {0ms, 1010ms, 1}, Millis(60'600)},
      {"120 bytes every 100 s", {0ms, 100s, 120}, 61s},
      {"silence after the head", {1h, 1h, 1}, 61s},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(break_time(c.rhythm, 30min), c.breaks_at) << c.name;
  }
}

// Bursts that came long ago do not carry a later silence: each span is judged by its own bytes.
TEST(StallFloor, ASilenceAfterAFastStartIsStillAStall) {
  const Clock::time_point head{};
  StallFloor floor(60s);
  floor.start(head);
  floor.add(100'000'000, head + 1s);
  EXPECT_FALSE(floor.broken(head + 61s));
  EXPECT_TRUE(floor.broken(head + 61s + 1ms));
}

// A new head (a reused floor) forgets what came before it.
TEST(StallFloor, StartForgetsEarlierBytes) {
  const Clock::time_point head{};
  StallFloor floor(60s);
  floor.start(head);
  floor.add(1000, head);
  floor.start(head + 10s);
  EXPECT_FALSE(floor.broken(head + 70s));
  EXPECT_TRUE(floor.broken(head + 70s + 1ms));
}

}  // namespace
}  // namespace launcher::curl
