#include "shell/folder_picker_gtk.hpp"

#include <vector>

#include "shell/main_thread.hpp"

namespace launcher {
namespace {

// Whether `window` is kept above a file chooser's window, directly or over other dialogs.
bool stands_over_a_chooser(GtkWindow* window) {
  for (GtkWindow* owner = gtk_window_get_transient_for(window); owner != nullptr;
       owner = gtk_window_get_transient_for(owner)) {
    if (GTK_IS_FILE_CHOOSER_DIALOG(owner)) return true;
  }
  return false;
}

// GTK runs some dialogs over its chooser (a confirmation, an error) in a loop of their own that
// ends only once the dialog answers, is hidden or is destroyed. Hidden, the code that runs it
// goes on and destroys it itself; destroyed from under that code, it would be used after it has
// gone.
void hide_dialogs_over_the_chooser() {
  std::vector<GtkWidget*> over;
  GList* windows = gtk_window_list_toplevels();
  for (GList* item = windows; item != nullptr; item = item->next) {
    if (stands_over_a_chooser(GTK_WINDOW(item->data))) over.push_back(GTK_WIDGET(item->data));
  }
  g_list_free(windows);
  for (GtkWidget* dialog : over) gtk_widget_hide(dialog);
}

}  // namespace

GtkFolderPicker::~GtkFolderPicker() { close_for_good(); }

void GtkFolderPicker::show_chooser() {
  // Default settings: no title, no owner window, no starting folder, no filters. Not modal: the
  // launcher's window and its page go on taking input and close requests while it is open.
  chooser_.reset(gtk_file_chooser_native_new(
      nullptr, nullptr, GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER, nullptr, nullptr));
  g_signal_connect(chooser_.get(), "response", G_CALLBACK(on_response), this);
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(chooser_.get()));
}

void GtkFolderPicker::close_chooser() {
  GtkFileChooserNative* chooser = chooser_.release();
  g_signal_handlers_disconnect_by_data(chooser, this);
  hide_dialogs_over_the_chooser();
  gtk_native_dialog_hide(GTK_NATIVE_DIALOG(chooser));
  // Released from the loop, once GTK's own code that may run under this call (its response
  // handling, a dialog's loop) is done with the chooser's windows. Where the loop has ended the
  // process ends with it.
  post_to_main_loop([chooser] { g_object_unref(chooser); });
}

void GtkFolderPicker::on_response(GtkNativeDialog* dialog, gint response, gpointer self) {
  std::optional<std::string> folder;
  if (response == GTK_RESPONSE_ACCEPT) {
    GCharPtr path(gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog)));
    if (path) folder = GCharPtr(g_utf8_make_valid(path.get(), -1)).get();
  }
  static_cast<GtkFolderPicker*>(self)->chosen(std::move(folder));
}

}  // namespace launcher
