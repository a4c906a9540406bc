// The system folder chooser, implemented by the window host.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "lib/result.hpp"

namespace launcher {

// The refusal of a second chooser while one is open.
inline constexpr const char* kFolderPickerOpenText = "A folder picker is already open";

// What the chooser answers: the chosen folder's full path (invalid UTF-8 replaced by U+FFFD), or
// nothing when it was cancelled or closed.
using FolderAnswer = std::function<void(std::optional<std::string>)>;

// Main thread only. The chooser never runs a loop of its own: it is shown, the caller returns to
// the event loop, and the answer comes from there. So nothing that runs meanwhile (a page call,
// a close request, the end of the launcher) ever waits behind it.
class FolderPicker {
 public:
  virtual ~FolderPicker() = default;

  // Shows the chooser with default settings and returns at once; `answer` is called exactly
  // once, later, when the chooser closes. The page can call again while it is open, so such a
  // call is refused with kFolderPickerOpenText instead of stacking a second chooser on the
  // first. Once closed for good, answers nothing at once without showing a chooser.
  Result<void> pick_folder(FolderAnswer answer);

  // Closes the open chooser as if it was cancelled: its answer (nothing) is given before this
  // returns. Answers whether a chooser was open.
  bool cancel();

  // The launcher is ending: closes the open chooser like `cancel`, and every later call answers
  // nothing at once without a chooser.
  void close_for_good();

 protected:
  // Shows the chooser; once it answers, the implementation calls `chosen`.
  virtual void show_chooser() = 0;
  // Takes the chooser off the screen without an answer of its own; only while one is shown.
  virtual void close_chooser() = 0;
  // The open chooser's answer: it is closed, then its caller answered.
  void chosen(std::optional<std::string> folder);

 private:
  FolderAnswer waiting_;
  bool closed_for_good_ = false;
};

}  // namespace launcher
