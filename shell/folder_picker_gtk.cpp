#include "shell/folder_picker_gtk.hpp"

#include "shell/glib_ptr.hpp"

namespace launcher {

std::optional<std::string> GtkFolderPicker::choose_folder() {
  if (closed_for_good_) return std::nullopt;
  // Default settings: no title, no owner window, no starting folder, no filters. Not modal: GTK
  // drops a close request for the launcher's window while a modal dialog is open, and the
  // player could then close neither.
  GObjectPtr<GtkFileChooserNative> chooser(gtk_file_chooser_native_new(
      nullptr, nullptr, GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER, nullptr, nullptr));
  open_ = GTK_NATIVE_DIALOG(chooser.get());
  answered_ = false;
  response_ = GTK_RESPONSE_CANCEL;
  const gulong handler = g_signal_connect(chooser.get(), "response", G_CALLBACK(on_response), this);
  gtk_native_dialog_show(open_);
  while (!answered_) g_main_context_iteration(nullptr, TRUE);
  g_signal_handler_disconnect(chooser.get(), handler);
  // A cancel while the chooser was still being shown could not hide it yet.
  gtk_native_dialog_hide(open_);
  open_ = nullptr;

  if (response_ != GTK_RESPONSE_ACCEPT) return std::nullopt;
  GCharPtr path(gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(chooser.get())));
  if (!path) return std::nullopt;
  GCharPtr text(g_utf8_make_valid(path.get(), -1));
  return std::string(text.get());
}

void GtkFolderPicker::on_response(GtkNativeDialog*, gint response, gpointer self) {
  auto* picker = static_cast<GtkFolderPicker*>(self);
  picker->response_ = response;
  picker->answered_ = true;
}

bool GtkFolderPicker::cancel() {
  if (open_ == nullptr) return false;
  // Hiding ends the chooser without a response of its own.
  gtk_native_dialog_hide(open_);
  response_ = GTK_RESPONSE_CANCEL;
  answered_ = true;
  return true;
}

bool GtkFolderPicker::close_for_good() {
  closed_for_good_ = true;
  return cancel();
}

}  // namespace launcher
