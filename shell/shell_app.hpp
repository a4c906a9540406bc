// The application around the window: what the run routine configures step by step (setup
// hook, link opener, command handler) and then runs with the application configuration.
// Created and run on the main thread; its application handle and folder picker may be handed
// to command code before `run` and live as long as the process.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "lib/app_handle.hpp"
#include "lib/invocation.hpp"
#include "platform/folder_picker.hpp"
#include "shell/app_config.hpp"

namespace launcher {

class WebWindow;
class ShellAppHandle;
class GtkFolderPicker;

class ShellApp {
 public:
  ShellApp();
  ShellApp(const ShellApp&) = delete;
  ShellApp& operator=(const ShellApp&) = delete;
  ~ShellApp();

  AppHandle& app_handle();
  FolderPicker& folder_picker();

  // Called once on the main thread after the window exists and before any command is handed
  // to the command handler.
  void set_setup_hook(std::function<void(AppHandle&)> hook);
  void add_link_opener();
  void set_command_handler(std::function<bool(Invocation)> handler);

  // Opens the display, creates the window from `config` (which must outlive the call), runs
  // the setup hook and then the event loop until the last window has closed (answering 0) or
  // the application handle's exit was asked for (answering its code). Fails, before any window
  // exists, when the display cannot be opened, and after closing the window when its page's
  // web process has ended twice. Every end, a close request included, first closes an open
  // folder picker (and any dialog GTK keeps over it), whose call answers null, and no picker
  // opens after it; nothing waits for the picker. A page that goes away takes its picker with
  // it.
  Result<int> run(const AppConfig& config);

  // The window while `run` runs; null before and after. Main thread.
  WebWindow* window();

 private:
  // Main thread: the one way the event loop ends.
  void end_loop();

  std::unique_ptr<ShellAppHandle> handle_;
  std::unique_ptr<GtkFolderPicker> folder_picker_;
  std::function<void(AppHandle&)> setup_hook_;
  std::function<bool(Invocation)> command_handler_;
  bool link_opener_ = false;
  std::unique_ptr<WebWindow> window_;
  std::string page_lost_;
};

}  // namespace launcher
