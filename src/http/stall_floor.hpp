// The least a site must send: as many bytes as `window` has seconds (one byte per second)
// within every span of `window` once the answer's head is in. Every span counts, not only spans
// that start where an earlier check ended, so no rhythm of bursts can pass below the floor.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>

namespace launcher::curl {

class StallFloor {
 public:
  using Clock = std::chrono::steady_clock;

  explicit StallFloor(std::chrono::seconds window);

  // The head is in: the floor holds from `now` on.
  void start(Clock::time_point now);
  // `bytes` of body were taken at `now`.
  void add(std::uint64_t bytes, Clock::time_point now);
  // True when some span of the window that ended by `now` held fewer bytes than the floor.
  bool broken(Clock::time_point now) const;

 private:
  struct Arrival {
    Clock::time_point at;
    std::uint64_t bytes;
  };

  std::chrono::seconds window_;
  std::uint64_t floor_bytes_;
  Clock::time_point started_;
  // The latest arrivals that together reach the floor: with at most one byte per arrival and
  // the floor's count of them, memory stays bounded whatever the site's rhythm.
  std::deque<Arrival> recent_;
  std::uint64_t recent_bytes_ = 0;
};

}  // namespace launcher::curl
