#include "shell/folder_picker_gtk.hpp"

#include <gtk/gtk.h>

#include "shell/glib_ptr.hpp"

namespace launcher {

std::optional<std::string> GtkFolderPicker::pick_folder() {
  // Default settings: no title, no owner window, no starting folder, no filters.
  GObjectPtr<GtkFileChooserNative> dialog(gtk_file_chooser_native_new(
      nullptr, nullptr, GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER, nullptr, nullptr));
  if (gtk_native_dialog_run(GTK_NATIVE_DIALOG(dialog.get())) != GTK_RESPONSE_ACCEPT) {
    return std::nullopt;
  }
  GCharPtr path(gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog.get())));
  if (!path) return std::nullopt;
  GCharPtr text(g_utf8_make_valid(path.get(), -1));
  return std::string(text.get());
}

}  // namespace launcher
