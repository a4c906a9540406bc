// One page call of a native command, as the host hands it to the dispatcher.
#pragma once

#include <functional>
#include <nlohmann/json.hpp>
#include <string>

#include "lib/result.hpp"

namespace launcher {

// The window of the calling page. Implemented by the window host; used on the main thread.
class WindowHandle {
 public:
  virtual ~WindowHandle() = default;
  // Posts a close request to the event loop and returns before the window is gone.
  virtual Result<void> close() = 0;
  // Starts a title-bar style move that follows the mouse until the button is released.
  virtual Result<void> start_drag() = 0;
};

// A command's answer: a JSON value whose records keep their keys in field order, or the
// rejection text.
using CommandAnswer = Result<nlohmann::ordered_json>;

struct Invocation {
  std::string command;
  // The page's argument object (camelCase keys); anything else counts as no arguments.
  nlohmann::json arguments = nlohmann::json::object();
  // The calling window; null where no window exists (the command runner).
  WindowHandle* window = nullptr;
  // Settles the page's pending call: a JSON answer or a rejection text. Called exactly once,
  // from the main thread for synchronous commands or from a worker for asynchronous ones.
  std::function<void(CommandAnswer)> respond;
};

}  // namespace launcher
