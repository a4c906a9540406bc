/*
 * Turns launcher events into JSON lines on stdout and stores the requested exit code for the
 * caller to read later. One mutex guards both the output and that code.
 */
#include "printing_app.hpp"

#include <iostream>
#include <nlohmann/json.hpp>

#include "lib/launcher_version.hpp"

namespace launcher {

Result<void> PrintingApp::emit(std::string_view name, const std::string& payload_json) {
  // The payload is already serialised with its keys in record order: splice it in unchanged.
  print_line(R"({"event":)" + nlohmann::json(std::string(name)).dump() + R"(,"payload":)" +
             payload_json + "}");
  return {};
}

// Ends nothing by itself; a later call replaces the earlier code.
void PrintingApp::exit(int code) {
  std::lock_guard lock(mutex_);
  exit_request_ = code;
}

std::string PrintingApp::package_version() const { return std::string(launcher_version()); }

std::string PrintingApp::identifier() const { return LAUNCHER_IDENTIFIER; }

// Takes the mutex itself, which isn't recursive, so emit calls it without holding the lock.
void PrintingApp::print_line(const std::string& line) {
  std::lock_guard lock(mutex_);
  std::cout << line << '\n' << std::flush;
}

std::optional<int> PrintingApp::exit_request() const {
  std::lock_guard lock(mutex_);
  return exit_request_;
}

}  // namespace launcher
