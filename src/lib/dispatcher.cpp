#include "lib/dispatcher.hpp"

#include <algorithm>
#include <exception>
#include <iostream>
#include <new>
#include <system_error>
#include <utility>

namespace launcher {

std::string echoed_name(std::string_view name) {
  constexpr std::size_t kEchoedBytes = 64;
  if (name.size() <= kEchoedBytes) return std::string(name);
  std::size_t end = kEchoedBytes;
  // Never between the lead byte of a UTF-8 character and its continuation bytes.
  while (end > 0 && (static_cast<unsigned char>(name[end]) & 0xC0) == 0x80) --end;
  return std::string(name.substr(0, end)) + "…";
}

std::string command_not_found_text(std::string_view name) {
  return "Command " + echoed_name(name) + " not found";
}

namespace {

std::string failure_text(std::string_view command, std::string_view reason) {
  return "Command " + std::string(command) + " failed: " + std::string(reason);
}

// The body's answer, or an error text for anything that escaped it: a fatal fault, running out
// of memory, any other exception. Nothing escapes, so every call gets its answer.
CommandAnswer run_body(const CommandEntry& entry, const CommandContext& context,
                       const nlohmann::json& arguments) {
  try {
    try {
      return entry.run(context, arguments, entry.name, entry.keys);
    } catch (const std::bad_alloc&) {
      return fail(failure_text(entry.name, "out of memory"));
    } catch (const std::exception& fault) {
      std::cerr << (std::string(fault.what()) + "\n") << std::flush;
      return fail(failure_text(entry.name, fault.what()));
    } catch (...) {
      return fail(failure_text(entry.name, "unknown fault"));
    }
  } catch (...) {
    // Building the text itself ran out of memory; this one needs no more than a small string.
    return fail("out of memory");
  }
}

void run_call(const CommandEntry& entry, const CommandContext& context, Invocation& invocation) {
  CommandAnswer answer = run_body(entry, context, invocation.arguments);
  try {
    invocation.respond(std::move(answer));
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
  auto call = std::make_shared<Invocation>(std::move(invocation));
  std::function<void()> task = [&app = app_, &executor = executor_, picker = folder_picker_,
                                entry = &*entry, state = state_, call]() mutable {
    CommandContext context(app, executor, nullptr, picker, std::move(state));
    run_call(*entry, context, *call);
  };
  try {
    executor_.spawn(task);
  } catch (const std::system_error& refused) {
    call->respond(fail(failure_text(entry->name, refused.what())));
  }
  return true;
}

}  // namespace launcher
