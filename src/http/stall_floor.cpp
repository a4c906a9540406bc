#include "http/stall_floor.hpp"

namespace launcher::curl {

StallFloor::StallFloor(std::chrono::seconds window)
    : window_(window), floor_bytes_(static_cast<std::uint64_t>(window.count())) {}

void StallFloor::start(Clock::time_point now) {
  started_ = now;
  recent_.clear();
  recent_bytes_ = 0;
}

void StallFloor::add(std::uint64_t bytes, Clock::time_point now) {
  if (bytes == 0) return;
  recent_.push_back({now, bytes});
  recent_bytes_ += bytes;
  // Older arrivals no longer decide anything once the later ones reach the floor by themselves.
  while (recent_.size() > 1 && recent_bytes_ - recent_.front().bytes >= floor_bytes_) {
    recent_bytes_ -= recent_.front().bytes;
    recent_.pop_front();
  }
}

// The span of the window that ends at `now` (both ends included) holds the floor exactly when
// the arrival that completes the floor's count, counted back from the latest, came within it.
// Before the floor's count has arrived at all, the head's time stands in.
bool StallFloor::broken(Clock::time_point now) const {
  if (floor_bytes_ == 0) return false;
  const Clock::time_point floor_reached =
      recent_bytes_ >= floor_bytes_ ? recent_.front().at : started_;
  return now - floor_reached > window_;
}

}  // namespace launcher::curl
