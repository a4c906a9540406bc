#include "shell/shell_app.hpp"

#include <gtk/gtk.h>

#include <atomic>

#include "shell/bridge_protocol.hpp"
#include "shell/event_queue.hpp"
#include "shell/folder_picker_gtk.hpp"
#include "shell/main_thread.hpp"
#include "shell/web_window.hpp"

namespace launcher {

// The application handle given to command code. emit and exit may be called from any thread;
// the window is only touched on the main thread.
class ShellAppHandle final : public AppHandle {
 public:
  // `end_loop` ends the event loop; main thread.
  explicit ShellAppHandle(std::function<void()> end_loop) : end_loop_(std::move(end_loop)) {}

  Result<void> emit(std::string_view name, const std::string& payload_json) override {
    if (ended_) return fail("the launcher window is closed");
    auto payload = parse_event_payload(payload_json);
    if (!payload) return std::move(payload).take_error();
    if (events_.push(name, std::move(*payload))) {
      run_on_main_thread([this] {
        // Without a window nobody listens; what waits is dropped, so the next push asks again.
        if (window_ != nullptr) {
          window_->deliver_queued_events();
        } else {
          events_.take();
        }
      });
    }
    return {};
  }

  void exit(int code) override {
    post_to_main_loop([this, code] {
      exit_code_ = code;
      end_loop_();
    });
  }

  std::string package_version() const override { return identity_.version; }
  std::string identifier() const override { return identity_.identifier; }

  EventQueue& events() { return events_; }

  // Main thread.
  void attach(WebWindow* window) { window_ = window; }
  void end() {
    ended_ = true;
    window_ = nullptr;
  }
  int exit_code() const { return exit_code_; }

 private:
  const std::function<void()> end_loop_;
  const AppIdentity identity_;
  EventQueue events_;
  std::atomic<bool> ended_ = false;
  WebWindow* window_ = nullptr;
  int exit_code_ = 0;
};

ShellApp::ShellApp()
    : handle_(std::make_unique<ShellAppHandle>([this] { end_loop(); })),
      folder_picker_(std::make_unique<GtkFolderPicker>()) {}

ShellApp::~ShellApp() = default;

AppHandle& ShellApp::app_handle() { return *handle_; }
FolderPicker& ShellApp::folder_picker() { return *folder_picker_; }
WebWindow* ShellApp::window() { return window_.get(); }

void ShellApp::set_setup_hook(std::function<void(AppHandle&)> hook) {
  setup_hook_ = std::move(hook);
}
void ShellApp::add_link_opener() { link_opener_ = true; }
void ShellApp::set_command_handler(std::function<bool(Invocation)> handler) {
  command_handler_ = std::move(handler);
}

void ShellApp::end_loop() {
  // Its call is answered while the page is still there, and a chooser GTK keeps a dialog of its
  // own over, in a loop of that dialog's, lets that loop end so that the event loop can.
  folder_picker_->close_for_good();
  if (gtk_main_level() > 0) gtk_main_quit();
}

Result<int> ShellApp::run(const AppConfig& config) {
  if (!gtk_init_check(nullptr, nullptr)) return fail("cannot open the display");
  WebWindow::Hooks hooks{[this](Invocation invocation) {
                           return command_handler_ && command_handler_(std::move(invocation));
                         },
                         [this] {
                           handle_->end();
                           end_loop();
                         },
                         [this](std::string cause) {
                           page_lost_ = std::move(cause);
                           end_loop();
                         },
                         [this] { folder_picker_->cancel(); },
                         [this] { folder_picker_->close_for_good(); }};
  window_ = std::make_unique<WebWindow>(config, link_opener_, handle_->events(), std::move(hooks));
  handle_->attach(window_.get());
  // Page calls are only taken from the loop, so none reaches the handler before this returns.
  if (setup_hook_) setup_hook_(*handle_);
  gtk_main();
  handle_->end();
  window_.reset();
  if (!page_lost_.empty()) return fail(page_lost_);
  return handle_->exit_code();
}

}  // namespace launcher
