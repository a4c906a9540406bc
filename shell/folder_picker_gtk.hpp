// The system folder chooser (GTK's native file chooser in folder mode). Main thread only.
#pragma once

#include <gtk/gtk.h>

#include "platform/folder_picker.hpp"
#include "shell/glib_ptr.hpp"

namespace launcher {

class GtkFolderPicker final : public FolderPicker {
 public:
  GtkFolderPicker() = default;
  GtkFolderPicker(const GtkFolderPicker&) = delete;
  GtkFolderPicker& operator=(const GtkFolderPicker&) = delete;
  ~GtkFolderPicker() override;

 protected:
  void show_chooser() override;
  void close_chooser() override;

 private:
  static void on_response(GtkNativeDialog* dialog, gint response, gpointer self);

  GObjectPtr<GtkFileChooserNative> chooser_;
};

}  // namespace launcher
