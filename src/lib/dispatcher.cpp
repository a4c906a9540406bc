#include "lib/dispatcher.hpp"

#include <algorithm>
#include <exception>
#include <iostream>
#include <utility>

namespace launcher {

std::string command_not_found_text(std::string_view name) {
  return "Command " + std::string(name) + " not found";
}

namespace {

// Runs one call to its end. A fault or any escaped exception ends the call unanswered, as a
// fault in a task does: the text goes to standard error and the program goes on.
void run_call(const CommandEntry& entry, const CommandContext& context, Invocation& invocation) {
  try {
    invocation.respond(entry.run(context, invocation.arguments, entry.name, entry.keys));
  } catch (const std::exception& fault) {
    std::cerr << (std::string(fault.what()) + "\n") << std::flush;
  }
}

}  // namespace

Dispatcher::Dispatcher(std::span<const CommandEntry> commands, Executor& executor, AppHandle& app,
                       FolderPicker* folder_picker)
    : commands_(commands), executor_(executor), app_(app), folder_picker_(folder_picker) {}

void Dispatcher::register_state(std::shared_ptr<LauncherState> state) { state_ = std::move(state); }

bool Dispatcher::dispatch(Invocation invocation) {
  auto entry = std::find_if(commands_.begin(), commands_.end(),
                            [&](const CommandEntry& e) { return e.name == invocation.command; });
  if (entry == commands_.end()) return false;

  if (entry->kind == CommandKind::sync) {
    CommandContext context(app_, executor_, invocation.window, folder_picker_, state_);
    run_call(*entry, context, invocation);
    return true;
  }
  // The window belongs to the main thread: async bodies never see it.
  invocation.window = nullptr;
  executor_.spawn([&app = app_, &executor = executor_, picker = folder_picker_, entry = &*entry,
                   state = state_, invocation = std::move(invocation)]() mutable {
    CommandContext context(app, executor, nullptr, picker, std::move(state));
    run_call(*entry, context, invocation);
  });
  return true;
}

}  // namespace launcher
