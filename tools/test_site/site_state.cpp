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
  return !stop_signal_.wait_for(lock, duration, [this] { return stopping_; });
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
