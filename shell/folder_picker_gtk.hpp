// The system folder chooser (GTK's native file chooser in folder mode).
#pragma once

#include <gtk/gtk.h>

#include "platform/folder_picker.hpp"

namespace launcher {

class GtkFolderPicker final : public FolderPicker {
 public:
  // Main thread. Closes the open chooser as if the player had cancelled; its call answers null
  // once the caller has returned to the loop. Answers whether a chooser was open.
  bool cancel();

  // Main thread. The launcher is ending: closes the open chooser like `cancel`, and every later
  // call answers null without showing one, so that no chooser holds the end. Answers whether a
  // chooser was open.
  bool close_for_good();

 protected:
  // Main thread; runs the loop itself until the chooser answers or is cancelled.
  std::optional<std::string> choose_folder() override;

 private:
  static void on_response(GtkNativeDialog* dialog, gint response, gpointer self);

  GtkNativeDialog* open_ = nullptr;
  // Whether the open chooser's wait is over. A flag the loop checks, rather than a loop to quit,
  // so that an end that comes while the chooser is still being shown is not lost.
  bool answered_ = false;
  gint response_ = GTK_RESPONSE_CANCEL;
  bool closed_for_good_ = false;
};

}  // namespace launcher
