/*
 * Keeps one count per event name: the first listen creates it, repeats raise it, and the unlisten
 * that brings it to zero erases the entry.
 */
#include "shell/subscriptions.hpp"

namespace launcher {

Result<void> Subscriptions::add(const std::string& event) {
  if (event.size() > kMaxEventNameBytes) {
    return fail("Refused: an event name is at most " + std::to_string(kMaxEventNameBytes) +
                " bytes");
  }
  const auto found = counts_.find(event);
  if (found != counts_.end()) {
    ++found->second;
    return {};
  }
  // Only a name not yet counted gets here, so with 64 names held a further listener on one of them
  // is still accepted.
  if (counts_.size() >= kMaxEventNames) {
    return fail("Refused: the page listens to at most " + std::to_string(kMaxEventNames) +
                " event names");
  }
  counts_.emplace(event, 1);
  return {};
}

void Subscriptions::remove(const std::string& event) {
  const auto found = counts_.find(event);
  if (found == counts_.end()) return;
  if (--found->second == 0) counts_.erase(found);
}

}  // namespace launcher
