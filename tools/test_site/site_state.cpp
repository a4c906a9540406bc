/*
 * Keeps the fault plan and request log behind one mutex, and provides waits that other threads can
 * cut short. Lookups return copies, so callers hold no reference into data that may change.
 */
#include "site_state.hpp"

namespace launcher::test_site {

void SiteState::set_fault(const std::string& path, Fault fault) {
  std::lock_guard lock(mutex_);
  faults_[path] = std::move(fault);
}

void SiteState::clear_faults() {
  std::lock_guard lock(mutex_);
  faults_.clear();
}

std::optional<Fault> SiteState::fault_for(const std::string& path) const {
  std::lock_guard lock(mutex_);
  auto found = faults_.find(path);
  if (found == faults_.end()) return std::nullopt;
  return found->second;
}

void SiteState::record(RecordedRequest request) {
  std::lock_guard lock(mutex_);
  requests_.push_back(std::move(request));
}

std::vector<RecordedRequest> SiteState::requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

bool SiteState::stall(std::chrono::milliseconds duration) {
  std::unique_lock lock(mutex_);
  // Comparing against the count at entry ends only stalls already under way: if it was 3,
  // end_stalls makes it 4 and wakes this wait, while a later stall starts from 4. The wait
  // releases the mutex meanwhile.
  const std::uint64_t ended = stalls_ended_;
  stop_signal_.wait_for(lock, duration, [&] { return stopping_ || stalls_ended_ != ended; });
  return !stopping_;
}

void SiteState::end_stalls() {
  {
    std::lock_guard lock(mutex_);
    ++stalls_ended_;
  }
  stop_signal_.notify_all();
}

void SiteState::begin_stopping() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  stop_signal_.notify_all();
}

void SiteState::reset_stopping() {
  std::lock_guard lock(mutex_);
  stopping_ = false;
}

}  // namespace launcher::test_site
