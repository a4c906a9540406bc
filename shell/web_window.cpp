#include "shell/web_window.hpp"

#include <gdk-pixbuf/gdk-pixbuf.h>

#include "shell/bridge_protocol.hpp"
#include "shell/bridge_script.hpp"
#include "shell/glib_ptr.hpp"
#include "shell/main_thread.hpp"
#include "shell/page_scheme.hpp"

namespace launcher {
namespace {

// Far above what the page needs, well below what would slow the machine down.
constexpr guint kPageMemoryLimitMiB = 1024;
// How often the web process measures itself against the limit. WebKit's default of 30 s lets a
// page that keeps allocating grow several GiB past the limit before the check; the measurement
// itself is refreshed at most once a second.
constexpr gdouble kPageMemoryCheckSeconds = 1.0;

// Storage (local storage, caches) kept between runs, under the user's folders for the
// identifier.
GObjectPtr<WebKitWebsiteDataManager> persistent_data_manager(const std::string& identifier) {
  GCharPtr data_dir(g_build_filename(g_get_user_data_dir(), identifier.c_str(), nullptr));
  GCharPtr cache_dir(g_build_filename(g_get_user_cache_dir(), identifier.c_str(), nullptr));
  return GObjectPtr<WebKitWebsiteDataManager>(webkit_website_data_manager_new(
      "base-data-directory", data_dir.get(), "base-cache-directory", cache_dir.get(), nullptr));
}

// Injected into the launcher's own page only: no other document learns the bridge key.
void add_script(WebKitUserContentManager* manager, const std::string& source) {
  const std::string own_pages = page_address("*");
  const gchar* const allow_list[] = {own_pages.c_str(), nullptr};
  WebKitUserScript* script =
      webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow_list, nullptr);
  webkit_user_content_manager_add_script(manager, script);
  webkit_user_script_unref(script);
}

GdkPixbuf* decode_icon(const std::string& png) {
  GObjectPtr<GInputStream> stream(
      g_memory_input_stream_new_from_data(png.data(), static_cast<gssize>(png.size()), nullptr));
  return gdk_pixbuf_new_from_stream(stream.get(), nullptr, nullptr);
}

// Without a title bar the window can still be moved (by the page), minimised and closed, but
// never maximised or resized.
void restrict_window_functions(GtkWidget* widget, gpointer) {
  gdk_window_set_functions(
      gtk_widget_get_window(widget),
      static_cast<GdkWMFunction>(GDK_FUNC_MOVE | GDK_FUNC_MINIMIZE | GDK_FUNC_CLOSE));
}

}  // namespace

WebWindow::WebWindow(const AppConfig& config, bool link_opener, EventQueue& events, Hooks hooks)
    : hooks_(std::move(hooks)),
      bridge_key_(config.bridge_key),
      page_(config.window.page),
      events_(events),
      deliveries_cancel_(g_cancellable_new()) {
  build_view(config, link_opener);
  build_window(config);
  webkit_web_view_load_uri(view_, page_address(page_).c_str());
}

WebWindow::~WebWindow() {
  g_cancellable_cancel(deliveries_cancel_.get());
  if (window_ != nullptr) gtk_widget_destroy(GTK_WIDGET(window_));
}

void WebWindow::build_view(const AppConfig& config, bool link_opener) {
  auto data_manager = persistent_data_manager(config.identity.identifier);
  // A page that grows past the limit loses its web process, which brings the page back anew,
  // instead of taking the machine's memory while it stops answering.
  WebKitMemoryPressureSettings* memory = webkit_memory_pressure_settings_new();
  webkit_memory_pressure_settings_set_memory_limit(memory, kPageMemoryLimitMiB);
  webkit_memory_pressure_settings_set_kill_threshold(memory, 1.0);
  webkit_memory_pressure_settings_set_poll_interval(memory, kPageMemoryCheckSeconds);
  GObjectPtr<WebKitWebContext> context(WEBKIT_WEB_CONTEXT(
      g_object_new(WEBKIT_TYPE_WEB_CONTEXT, "website-data-manager", data_manager.get(),
                   "memory-pressure-settings", memory, nullptr)));
  webkit_memory_pressure_settings_free(memory);
  register_page_scheme(context.get(), config.page_assets, config.content_policy);

  GObjectPtr<WebKitUserContentManager> content(webkit_user_content_manager_new());
  add_script(content.get(), config.interface_script);
  if (link_opener) add_script(content.get(), config.link_opener_script);
  webkit_user_content_manager_register_script_message_handler_with_reply(
      content.get(), kBridgeHandlerName, nullptr);
  const std::string signal =
      std::string("script-message-with-reply-received::") + kBridgeHandlerName;
  g_signal_connect(content.get(), signal.c_str(), G_CALLBACK(on_script_message), this);

  view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context.get(),
                                       "user-content-manager", content.get(), nullptr));
  WebKitSettings* settings = webkit_web_view_get_settings(view_);
  webkit_settings_set_enable_javascript(settings, TRUE);
  webkit_settings_set_enable_developer_extras(settings, FALSE);
  webkit_settings_set_enable_back_forward_navigation_gestures(settings, FALSE);
  // The page is a still picture with small changes (a caret, a slide fading in). Painting only
  // what changed costs next to nothing, where compositing whole frames costs several cores for
  // every caret blink on a software GL stack, and its layers hold memory the page never needs.
  webkit_settings_set_hardware_acceleration_policy(settings,
                                                   WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  g_signal_connect(view_, "load-changed", G_CALLBACK(on_load_changed), this);
  g_signal_connect(view_, "decide-policy", G_CALLBACK(on_decide_policy), this);
  g_signal_connect(view_, "web-process-terminated", G_CALLBACK(on_web_process_terminated), this);
  // A dropped file or link would otherwise replace the page, and with no frame the player could
  // not get it back.
  gtk_drag_dest_unset(GTK_WIDGET(view_));
}

void WebWindow::build_window(const AppConfig& config) {
  const WindowSettings& settings = config.window;
  window_ = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
  gtk_window_set_title(window_, settings.title.c_str());
  gtk_window_set_decorated(window_, settings.decorations);
  gtk_window_set_resizable(window_, settings.resizable);
  gtk_window_set_position(window_, settings.centred ? GTK_WIN_POS_CENTER : GTK_WIN_POS_NONE);
  gtk_window_set_accept_focus(window_, TRUE);
  if (GdkPixbuf* icon = decode_icon(config.window_icon_png)) {
    gtk_window_set_icon(window_, icon);
    g_object_unref(icon);
  }
  // A window the user cannot resize takes exactly its content's size.
  gtk_widget_set_size_request(GTK_WIDGET(view_), settings.width, settings.height);
  gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));
  if (!settings.maximizable) {
    g_signal_connect(window_, "realize", G_CALLBACK(restrict_window_functions), nullptr);
  }
  // A modal dialog holds input and close requests within its window group only. GTK runs some
  // over the folder chooser (a confirmation); in a group of its own the launcher's window still
  // takes the player's close request then.
  GObjectPtr<GtkWindowGroup> group(gtk_window_group_new());
  gtk_window_group_add_window(group.get(), window_);
  g_signal_connect(window_, "delete-event", G_CALLBACK(on_delete), this);
  g_signal_connect(window_, "destroy", G_CALLBACK(on_destroy), this);
  gtk_widget_show_all(GTK_WIDGET(window_));
  gtk_window_present(window_);
}

gboolean WebWindow::on_delete(GtkWidget*, GdkEvent*, gpointer self) {
  auto* window = static_cast<WebWindow*>(self);
  if (window->hooks_.before_close) window->hooks_.before_close();
  return FALSE;
}

void WebWindow::on_destroy(GtkWidget*, gpointer self) {
  auto* window = static_cast<WebWindow*>(self);
  window->window_ = nullptr;
  window->view_ = nullptr;
  window->subscriptions_.clear();
  if (window->hooks_.on_destroyed) window->hooks_.on_destroyed();
}

void WebWindow::on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self) {
  if (event == WEBKIT_LOAD_COMMITTED) static_cast<WebWindow*>(self)->page_gone();
}

// What the page that has gone was listening to and waiting for goes with it.
void WebWindow::page_gone() {
  subscriptions_.clear();
  if (hooks_.on_page_gone) hooks_.on_page_gone();
}

// The window only ever shows the launcher's page: every other address, in any frame or a new
// window, is refused, other files of the page's own origin too (links reach the system browser
// through the link opener instead).
gboolean WebWindow::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                     WebKitPolicyDecisionType type, gpointer self) {
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
    WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
        WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const char* address = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    if (is_page_address(address, static_cast<WebWindow*>(self)->page_)) return FALSE;
  }
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

// A crash or an out-of-memory end of the web process would leave a still picture whose close
// button no longer answers: the page is loaded anew once, and a second end hands over to the
// caller, which ends the run.
void WebWindow::on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason,
                                          gpointer self) {
  auto* window = static_cast<WebWindow*>(self);
  window->page_gone();
  if (!window->page_restarted_) {
    window->page_restarted_ = true;
    webkit_web_view_load_uri(window->view_, page_address(window->page_).c_str());
    return;
  }
  const char* cause = reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT
                          ? "it exceeded its memory limit"
                          : "it crashed or was ended";
  if (window->hooks_.on_page_lost) {
    window->hooks_.on_page_lost(std::string("the page's web process ended twice: ") + cause);
  }
}

bool WebWindow::shows_page() const {
  return view_ != nullptr && is_page_origin_address(webkit_web_view_get_uri(view_));
}

Result<void> WebWindow::close() {
  if (window_ == nullptr || closing_) return fail("the window is already closing");
  closing_ = true;
  // The normal close path, as if the system had asked: the window is destroyed by GTK.
  post_to_main_loop([this] {
    if (window_ != nullptr) gtk_window_close(window_);
  });
  return {};
}

Result<void> WebWindow::start_drag() {
  if (window_ == nullptr) return fail("the window is closed");
  GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window_));
  GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(display));
  if (pointer == nullptr) return fail("no pointer device");
  GdkModifierType state{};
  gdk_device_get_state(pointer, gtk_widget_get_window(GTK_WIDGET(window_)), nullptr, &state);
  // A press that has already ended (a quick click on the bar) leaves nothing to follow.
  if ((state & GDK_BUTTON1_MASK) == 0) return {};
  int x = 0;
  int y = 0;
  gdk_device_get_position(pointer, nullptr, &x, &y);
  gtk_window_begin_move_drag(window_, 1, x, y, gtk_get_current_event_time());
  return {};
}

void WebWindow::deliver_queued_events() {
  if (deliveries_running_ == 0) send_queued_events();
}

void WebWindow::send_queued_events() {
  std::vector<QueuedEvent> events = events_.take();
  if (view_ == nullptr || !shows_page()) return;
  std::erase_if(events,
                [this](const QueuedEvent& event) { return !subscriptions_.has(event.name); });
  if (events.empty()) return;
  const std::string script = event_delivery_script(events);
  ++deliveries_running_;
  webkit_web_view_evaluate_javascript(view_, script.c_str(), static_cast<gssize>(script.size()),
                                      nullptr, nullptr, deliveries_cancel_.get(),
                                      on_events_delivered, this);
}

void WebWindow::on_events_delivered(GObject* view, GAsyncResult* result, gpointer self) {
  GError* raw_error = nullptr;
  GObjectPtr<JSCValue> value(
      webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, &raw_error));
  GErrorPtr error(raw_error);
  // A cancelled delivery belongs to a window that is gone.
  if (error && g_error_matches(error.get(), G_IO_ERROR, G_IO_ERROR_CANCELLED)) return;
  auto* window = static_cast<WebWindow*>(self);
  --window->deliveries_running_;
  window->deliver_queued_events();
}

}  // namespace launcher
