// An AppHandle for tests: records every emitted event and exit request, and can be told to
// refuse deliveries with a given text. Thread-safe.
#pragma once

#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "lib/app_handle.hpp"

namespace launcher::testing {

struct EmittedEvent {
  std::string name;
  std::string payload;
};

class RecordingApp : public AppHandle {
 public:
  Result<void> emit(std::string_view name, const std::string& payload_json) override {
    std::lock_guard lock(mutex_);
    if (refusal_) return fail(*refusal_);
    events_.push_back({std::string(name), payload_json});
    return {};
  }
  void exit(int code) override {
    std::lock_guard lock(mutex_);
    exit_code_ = code;
  }
  std::string package_version() const override { return "0.1.9"; }
  std::string identifier() const override { return "com.greyhollows.launcher"; }

  void refuse_with(std::string text) {
    std::lock_guard lock(mutex_);
    refusal_ = std::move(text);
  }
  std::vector<EmittedEvent> events() const {
    std::lock_guard lock(mutex_);
    return events_;
  }
  std::optional<int> exit_code() const {
    std::lock_guard lock(mutex_);
    return exit_code_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<EmittedEvent> events_;
  std::optional<std::string> refusal_;
  std::optional<int> exit_code_;
};

}  // namespace launcher::testing
