// The launcher's one window: a borderless GTK window holding the web view that shows the page
// from the asset table, with the script bridge attached. Main thread only; lives until the
// process ends.
#pragma once

#include <webkit2/webkit2.h>

#include <functional>
#include <map>
#include <string>

#include "lib/invocation.hpp"
#include "shell/app_config.hpp"

namespace launcher {

class WebWindow final : public WindowHandle {
 public:
  struct Hooks {
    // Answers whether it knew the command; a known command settles the call via `respond`.
    std::function<bool(Invocation)> handle_command;
    // Called once when the window has been destroyed.
    std::function<void()> on_destroyed;
  };

  // Creates and shows the window from `config` (which must outlive it) and starts loading
  // the page. `link_opener` adds the link opener's script to the page.
  WebWindow(const AppConfig& config, bool link_opener, Hooks hooks);
  WebWindow(const WebWindow&) = delete;
  WebWindow& operator=(const WebWindow&) = delete;
  ~WebWindow() override;

  Result<void> close() override;
  Result<void> start_drag() override;

  // Runs `script` in the page when the launcher's page is shown and has subscribed to `event`;
  // otherwise nothing.
  void deliver_event(const std::string& event, const std::string& script);

  bool destroyed() const { return window_ == nullptr; }
  GtkWindow* gtk_window() const { return window_; }
  WebKitWebView* web_view() const { return view_; }

 private:
  static gboolean on_script_message(WebKitUserContentManager* manager, JSCValue* message,
                                    WebKitScriptMessageReply* reply, gpointer self);
  static void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer self);
  static gboolean on_decide_policy(WebKitWebView* view, WebKitPolicyDecision* decision,
                                   WebKitPolicyDecisionType type, gpointer self);
  static void on_destroy(GtkWidget* widget, gpointer self);
  void handle_message(JSCValue* message, WebKitScriptMessageReply* reply);
  bool shows_page() const;
  void build_view(const AppConfig& config, bool link_opener);
  void build_window(const AppConfig& config);

  Hooks hooks_;
  const std::string bridge_key_;
  GtkWindow* window_ = nullptr;
  WebKitWebView* view_ = nullptr;
  bool closing_ = false;
  // Listener counts of the current page, by event name; reset when a new page commits.
  std::map<std::string, int> subscriptions_;
};

}  // namespace launcher
