#include "shell/subscriptions.hpp"

namespace launcher {

void Subscriptions::add(const std::string& event) { ++counts_[event]; }

void Subscriptions::remove(const std::string& event) {
  const auto found = counts_.find(event);
  if (found == counts_.end()) return;
  if (--found->second == 0) counts_.erase(found);
}

}  // namespace launcher
