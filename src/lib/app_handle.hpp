// What command bodies may ask of the running application, whatever hosts it
// (the window, or the command runner).
#pragma once

#include <string>
#include <string_view>

#include "lib/result.hpp"

namespace launcher {

class AppHandle {
 public:
  virtual ~AppHandle() = default;

  // Delivers `payload_json` (one serialised JSON value) as event `name` to every page
  // that has subscribed to it. May be called from any thread; events emitted by one
  // thread arrive in emission order. Fails with the host's own text.
  virtual Result<void> emit(std::string_view name, const std::string& payload_json) = 0;

  // Asks the application to end with `code` once the current call returns. Returns at once;
  // may be called from any thread.
  virtual void exit(int code) = 0;

  // The package version ("0.1.9") and identifier ("com.greyhollows.launcher").
  virtual std::string package_version() const = 0;
  virtual std::string identifier() const = 0;
};

}  // namespace launcher
