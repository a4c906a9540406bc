// The yardstick of the window benchmark: a bare WebKitGTK window of the launcher's size showing
// one static page, with nothing of the launcher in it. Prints "loaded <epoch ms>" when the page
// has loaded; runs until killed.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <cstdio>

namespace {

constexpr const char* kPage = R"html(<!doctype html><html><head><meta charset="utf-8">
<style>html,body{margin:0;height:100%;background:linear-gradient(#131110,#0a0909);color:#f3eee7;
font:13px sans-serif}main{padding:40px}</style></head>
<body><main><h1>Grey Hollows</h1><p>A static page in a bare web view.</p></main></body></html>)html";

void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer) {
  if (event != WEBKIT_LOAD_FINISHED) return;
  const auto now = std::chrono::system_clock::now().time_since_epoch();
  std::printf(
      "loaded %lld\n",
      static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(now).count()));
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "Bare web view");
  gtk_window_set_decorated(GTK_WINDOW(window), FALSE);
  GtkWidget* view = webkit_web_view_new();
  gtk_widget_set_size_request(view, 1224, 731);
  gtk_container_add(GTK_CONTAINER(window), view);
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), nullptr);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  webkit_web_view_load_html(WEBKIT_WEB_VIEW(view), kPage, "http://localhost/");
  gtk_widget_show_all(window);
  gtk_main();
}
