/*
 * Matches a page call to its table row and runs it, either at once or as an executor task. Both
 * paths build a context and go through one helper, which turns an exception that escapes the body
 * into an answer. Copies of the reply share one call, so the first answer settles it wherever it
 * comes from.
 */
#include "lib/dispatcher.hpp"

#include <algorithm>
#include <system_error>
#include <utility>

namespace launcher {

std::string echoed_name(std::string_view name) {
  constexpr std::size_t kEchoedBytes = 64;
  if (name.size() <= kEchoedBytes) return std::string(name);
  // name[end] is the first byte left out. With 63 letters followed by "é", byte 64 is a
  // continuation byte, so the cut moves back to 63 and the character goes whole.
  std::size_t end = kEchoedBytes;
  // Never between the lead byte of a UTF-8 character and its continuation bytes.
  while (end > 0 && (static_cast<unsigned char>(name[end]) & 0xC0) == 0x80) --end;
  return std::string(name.substr(0, end)) + "…";
}

std::string command_not_found_text(std::string_view name) {
  return "Command " + echoed_name(name) + " not found";
}

namespace {

void run_call(const CommandEntry& entry, const CommandContext& context,
              const nlohmann::json& arguments, const CallReply& reply) {
  reply.answer_from([&] { entry.run(context, arguments, entry.name, entry.keys, reply); });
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

  const CallReply reply(entry->name, std::move(invocation.respond));
  if (entry->kind == CommandKind::sync) {
    CommandContext context(app_, executor_, invocation.window, folder_picker_, state_);
    run_call(*entry, context, invocation.arguments, reply);
    return true;
  }
  // The window belongs to the main thread: async bodies never see it.
  std::function<void()> task = [&app = app_, &executor = executor_, picker = folder_picker_,
                                entry = &*entry, state = state_,
                                arguments = std::move(invocation.arguments), reply]() mutable {
    // The task owns a share of the state; moving it into the context is why the lambda is mutable.
    CommandContext context(app, executor, nullptr, picker, std::move(state));
    run_call(*entry, context, arguments, reply);
  };
  try {
    // A refusal arrives as std::system_error, and the reply still held here then answers the call.
    executor_.spawn(task);
  } catch (const std::system_error& refused) {
    reply.send(fail(CallReply::failure_text(entry->name, refused.what())));
  }
  return true;
}

}  // namespace launcher
