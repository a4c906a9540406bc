// The runner's application handle: prints every event as one JSON line on stdout and keeps an
// exit request for the end of the run. Thread-safe; lines never interleave.
#pragma once

#include <mutex>
#include <optional>
#include <string>

#include "lib/app_handle.hpp"

namespace launcher {

class PrintingApp : public AppHandle {
 public:
  Result<void> emit(std::string_view name, const std::string& payload_json) override;
  void exit(int code) override;
  std::string package_version() const override;
  std::string identifier() const override;

  // Writes one whole line to stdout under the output lock.
  void print_line(const std::string& line);
  std::optional<int> exit_request() const;

 private:
  mutable std::mutex mutex_;
  std::optional<int> exit_request_;
};

}  // namespace launcher
