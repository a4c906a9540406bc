// The system folder chooser, implemented by the window host.
#pragma once

#include <optional>
#include <string>

#include "lib/result.hpp"

namespace launcher {

// The refusal of a second chooser while one is open.
inline constexpr const char* kFolderPickerOpenText = "A folder picker is already open";

class FolderPicker {
 public:
  virtual ~FolderPicker() = default;
  // Main thread. Shows the chooser with default settings and blocks until it closes; answers
  // the chosen folder's full path (invalid UTF-8 replaced by U+FFFD), or nothing when the user
  // cancelled. The page can still call while the chooser is open, so a call made meanwhile is
  // refused with kFolderPickerOpenText instead of stacking a second chooser on the first.
  Result<std::optional<std::string>> pick_folder();

 protected:
  // Shows the chooser and waits for it.
  virtual std::optional<std::string> choose_folder() = 0;

 private:
  bool open_ = false;
};

}  // namespace launcher
