// The launcher's one window: a borderless GTK window holding the web view that shows the page
// from the asset table, with the script bridge attached. Main thread only; lives until the
// process ends.
#pragma once

#include <webkit2/webkit2.h>

#include <functional>
#include <string>

#include "lib/invocation.hpp"
#include "shell/app_config.hpp"
#include "shell/event_queue.hpp"
#include "shell/glib_ptr.hpp"
#include "shell/subscriptions.hpp"

namespace launcher {

class WebWindow final : public WindowHandle {
 public:
  struct Hooks {
    // Answers whether it knew the command; a known command settles the call via `respond`.
    std::function<bool(Invocation)> handle_command;
    // Called once when the window has been destroyed.
    std::function<void()> on_destroyed;
    // Called once when the page's web process has ended a second time, with what ended it; the
    // window stays until the caller destroys it.
    std::function<void(std::string)> on_page_lost;
    // Called when the page that made the calls still waiting has gone: its web process ended
    // or another page replaced it.
    std::function<void()> on_page_gone;
    // Called when the system or the page asks the window to close, just before GTK destroys it;
    // nothing can hold the close.
    std::function<void()> before_close;
  };

  // Creates and shows the window from `config` (which must outlive it) and starts loading
  // the page. `link_opener` adds the link opener's script to the page. The page's events
  // come from `events`, which must outlive the window.
  WebWindow(const AppConfig& config, bool link_opener, EventQueue& events, Hooks hooks);
  WebWindow(const WebWindow&) = delete;
  WebWindow& operator=(const WebWindow&) = delete;
  ~WebWindow() override;

  Result<void> close() override;
  Result<void> start_drag() override;

  // Hands the queued events of the names the page has subscribed to over in one script, and
  // drops the others. While the page still runs an earlier delivery nothing is sent: its end
  // sends whatever has queued up meanwhile, so a busy page is never more than one script
  // behind and a flood of events collapses in the queue instead.
  void deliver_queued_events();

  // Hands the queued events over now, even while the page runs an earlier delivery.
  void send_queued_events();

  bool destroyed() const { return window_ == nullptr; }
  GtkWindow* gtk_window() const { return window_; }
  WebKitWebView* web_view() const { return view_; }

 private:
  static gboolean on_script_message(WebKitUserContentManager* manager, JSCValue* message,
                                    WebKitScriptMessageReply* reply, gpointer self);
  static void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer self);
  static gboolean on_decide_policy(WebKitWebView* view, WebKitPolicyDecision* decision,
                                   WebKitPolicyDecisionType type, gpointer self);
  static void on_web_process_terminated(WebKitWebView* view,
                                        WebKitWebProcessTerminationReason reason, gpointer self);
  static gboolean on_delete(GtkWidget* widget, GdkEvent* event, gpointer self);
  static void on_destroy(GtkWidget* widget, gpointer self);
  static void on_events_delivered(GObject* view, GAsyncResult* result, gpointer self);
  void handle_message(JSCValue* message, WebKitScriptMessageReply* reply);
  bool shows_page() const;
  void page_gone();
  void build_view(const AppConfig& config, bool link_opener);
  void build_window(const AppConfig& config);

  Hooks hooks_;
  const std::string bridge_key_;
  // The one file of the asset table that the window shows.
  const std::string page_;
  // Whether the page has been loaded anew after its web process ended.
  bool page_restarted_ = false;
  GtkWindow* window_ = nullptr;
  WebKitWebView* view_ = nullptr;
  bool closing_ = false;
  // Listener counts of the current page, by event name; reset when a new page commits.
  Subscriptions subscriptions_;
  EventQueue& events_;
  // Deliveries that the page has not finished running; cancelled when the window goes.
  int deliveries_running_ = 0;
  GObjectPtr<GCancellable> deliveries_cancel_;
};

}  // namespace launcher
