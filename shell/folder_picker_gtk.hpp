// The system folder chooser (GTK's native file chooser in folder mode).
#pragma once

#include <gtk/gtk.h>

#include "platform/folder_picker.hpp"

namespace launcher {

class GtkFolderPicker final : public FolderPicker {
 public:
  // Main thread. Closes the open chooser as if the user had cancelled; its call answers once
  // the caller has returned to the loop. Answers whether a chooser was open.
  bool cancel();

 protected:
  // Main thread; runs a main loop of its own until the chooser answers or is cancelled.
  std::optional<std::string> choose_folder() override;

 private:
  static void on_response(GtkNativeDialog* dialog, gint response, gpointer self);

  GtkNativeDialog* open_ = nullptr;
  GMainLoop* loop_ = nullptr;
  gint response_ = GTK_RESPONSE_CANCEL;
};

}  // namespace launcher
