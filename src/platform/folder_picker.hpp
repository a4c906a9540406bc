// The system folder chooser, implemented by the window host.
#pragma once

#include <optional>
#include <string>

namespace launcher {

class FolderPicker {
 public:
  virtual ~FolderPicker() = default;
  // Shows the chooser with default settings and blocks the main thread until it closes.
  // Answers the chosen folder's full path (invalid UTF-8 replaced by U+FFFD), or nothing
  // when the user cancelled.
  virtual std::optional<std::string> pick_folder() = 0;
};

}  // namespace launcher
