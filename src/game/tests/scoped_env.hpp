// An environment variable set for one test and put back as it was afterwards.
#pragma once

#include <cstdlib>
#include <optional>
#include <string>

namespace launcher::testing {

class ScopedEnv {
 public:
  ScopedEnv(const char* name, const std::string& value) : name_(name) {
    if (const char* previous = std::getenv(name)) previous_ = previous;
    set(value);
  }
  ~ScopedEnv() {
    if (previous_) {
      set(*previous_);
    } else {
      unsetenv(name_);
    }
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

  void set(const std::string& value) { setenv(name_, value.c_str(), 1); }

 private:
  const char* name_;
  std::optional<std::string> previous_;
};

}  // namespace launcher::testing
