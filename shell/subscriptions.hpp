// The page's listener counts by event name, as its listen and unlisten calls leave them. A name
// whose last listener went away is forgotten, so names the page no longer listens to hold no
// memory. Main thread.
#pragma once

#include <map>
#include <string>

namespace launcher {

class Subscriptions {
 public:
  void add(const std::string& event);
  // An unlisten without a matching listen changes nothing.
  void remove(const std::string& event);
  bool has(const std::string& event) const { return counts_.contains(event); }
  std::size_t names() const { return counts_.size(); }
  void clear() { counts_.clear(); }

 private:
  std::map<std::string, int, std::less<>> counts_;
};

}  // namespace launcher
