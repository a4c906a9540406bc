// The one handler of page commands: matches the name against a command table, extracts the
// arguments, runs the body (sync commands on the calling thread, async ones on the executor)
// and answers through the invocation. Holds no state beyond the registered LauncherState.
#pragma once

#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "lib/app_handle.hpp"
#include "lib/command.hpp"
#include "lib/executor.hpp"
#include "lib/invocation.hpp"
#include "platform/folder_picker.hpp"
#include "state/launcher_state.hpp"

namespace launcher {

// A name the caller sent, as an error text repeats it: past 64 bytes it is cut at a character
// boundary and "…" added, so a huge name never comes back whole.
std::string echoed_name(std::string_view name);

// The host's rejection of a name no command has: the window and the runner both answer this.
std::string command_not_found_text(std::string_view name);

class Dispatcher {
 public:
  // `commands`, `executor`, `app` and `folder_picker` (may be null) must outlive the dispatcher
  // and every task it started.
  Dispatcher(std::span<const CommandEntry> commands, Executor& executor, AppHandle& app,
             FolderPicker* folder_picker);

  // Called once by the setup hook on the main thread, before the first dispatch.
  void register_state(std::shared_ptr<LauncherState> state);

  // Called on the main thread. Answers false, without touching `invocation.respond`, when no
  // command has this exact name; the host then answers command_not_found_text. Otherwise the
  // call is answered through `respond` exactly once (see CallReply): a fatal fault, an
  // exhausted memory or any other exception escaping the body ends it with an error text naming
  // the command (the exception's text also goes to standard error), and a body that answers
  // later and lets its reply go unanswered ends it with a failure too.
  bool dispatch(Invocation invocation);

 private:
  std::span<const CommandEntry> commands_;
  Executor& executor_;
  AppHandle& app_;
  FolderPicker* folder_picker_;
  std::shared_ptr<LauncherState> state_;
};

}  // namespace launcher
