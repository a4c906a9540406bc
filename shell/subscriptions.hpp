// The page's listener counts by event name, as its listen and unlisten calls leave them. A name
// whose last listener went away is forgotten, so names the page no longer listens to hold no
// memory; names are bounded in number and length, so a page cannot fill the launcher's memory
// with them. Main thread.
#pragma once

#include <map>
#include <string>

#include "lib/result.hpp"

namespace launcher {

// The launcher's events have short names, and the page listens to two of them.
inline constexpr std::size_t kMaxEventNames = 64;
inline constexpr std::size_t kMaxEventNameBytes = 128;

class Subscriptions {
 public:
  // Refuses, changing nothing, a name over kMaxEventNameBytes and a new name past
  // kMaxEventNames.
  Result<void> add(const std::string& event);
  // An unlisten without a matching listen changes nothing.
  void remove(const std::string& event);
  bool has(const std::string& event) const { return counts_.contains(event); }
  std::size_t names() const { return counts_.size(); }
  void clear() { counts_.clear(); }

 private:
  std::map<std::string, int, std::less<>> counts_;
};

}  // namespace launcher
