// What a command body receives, and how one row of the command table is declared.
//
// A body is a plain function `Result<R> body(const CommandContext&, Args...)` where every Arg
// is `std::string` (a required text argument) or `std::optional<std::string>` (optional:
// absent when missing or null). `command<body>(name, kind, {keys...})` pairs the page's
// argument keys with the body's parameters, left to right; the dispatcher extracts them and
// rejects a bad one before the body runs. R is any value the record writer can write (a
// record, text, bool, std::optional of those, nlohmann::json); Result<void> answers null.
// A body that answers once something has happened (the player has chosen a folder) is instead
// `void body(const CommandContext&, Reply<R>, Args...)`: it returns at once and answers through
// the reply, then or later.
#pragma once

#include <array>
#include <cstddef>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>

#include "lib/app_handle.hpp"
#include "lib/call_reply.hpp"
#include "lib/executor.hpp"
#include "lib/invocation.hpp"
#include "lib/result.hpp"
#include "models/record.hpp"
#include "platform/folder_picker.hpp"
#include "state/launcher_state.hpp"

namespace launcher {

enum class CommandKind {
  sync,   // runs on the thread that delivered the call (the main thread); answers before it
          // returns, or through its Reply once what it waits for has happened
  async,  // runs as a task on the executor's workers
};

// Writes a body's result as the page's answer. May throw what the record writer throws.
template <class R>
CommandAnswer command_answer(Result<R> result) {
  if (!result) return std::move(result).take_error();
  if constexpr (std::is_void_v<R>) {
    return nlohmann::ordered_json(nullptr);
  } else {
    return to_json_value(*result);
  }
}

// The answer of one call, in the body's own result type, for a body that answers later. Copies
// share the call: the first answer settles it, later ones are dropped (see CallReply).
template <class R>
class Reply {
 public:
  explicit Reply(CallReply call) : call_(std::move(call)) {}

  // Any thread.
  void operator()(Result<R> result) const {
    call_.answer_from([&] { call_.send(command_answer(std::move(result))); });
  }

 private:
  CallReply call_;
};

// Lives for one call (a body that answers later keeps its Reply, never the context). For async
// commands it is built on the worker.
class CommandContext {
 public:
  CommandContext(AppHandle& app, Executor& executor, WindowHandle* window,
                 FolderPicker* folder_picker, std::shared_ptr<LauncherState> state)
      : app(app),
        executor(executor),
        window(window),
        folder_picker(folder_picker),
        state_(std::move(state)) {}

  AppHandle& app;
  // The runtime that runs async bodies; its blocking pool takes their file work.
  Executor& executor;
  // The calling window for sync commands; null for async ones and where no window exists.
  WindowHandle* window;
  // Null where no chooser exists (the command runner).
  FolderPicker* folder_picker;

  // The shared state. Registered by the setup hook before the first call; a call without it
  // is a broken start-up and raises FatalFault.
  LauncherState& state() const;

 private:
  std::shared_ptr<LauncherState> state_;
};

using CommandRun = void (*)(const CommandContext& context, const nlohmann::json& arguments,
                            std::string_view command, const std::array<std::string_view, 8>& keys,
                            const CallReply& reply);

struct CommandEntry {
  std::string_view name;
  CommandKind kind;
  std::array<std::string_view, 8> keys;  // the page's argument keys, unused slots empty
  std::array<bool, 8> optional;          // per key: may be missing or null
  CommandRun run;  // extracts the arguments, runs the body, answers through the reply
};

namespace command_detail {

// "invalid args `KEY` for command `NAME`: REASON"
Error argument_error(std::string_view command, std::string_view key, const std::string& reason);

// The argument value under `key`: absent when missing; a non-object argument set has none.
const nlohmann::json* find_argument(const nlohmann::json& arguments, std::string_view key);

template <class T>
Result<T> extract(const nlohmann::json& arguments, std::string_view command, std::string_view key) {
  static_assert(std::is_same_v<T, std::string> || std::is_same_v<T, std::optional<std::string>>,
                "command arguments are texts or optional texts");
  const nlohmann::json* value = find_argument(arguments, key);
  if (value == nullptr) {
    if constexpr (std::is_same_v<T, std::string>) {
      return argument_error(command, key, "missing required key " + std::string(key));
    } else {
      return T{};
    }
  }
  auto read = read_json_value<T>(*value);
  if (!read) return argument_error(command, key, read.error());
  return read;
}

template <class F>
struct BodyTraits;
template <class R, class... Args>
struct BodyTraits<Result<R> (*)(const CommandContext&, Args...)> {
  using Arguments = std::tuple<std::decay_t<Args>...>;
  static constexpr bool answers_later = false;
};
template <class R, class... Args>
struct BodyTraits<void (*)(const CommandContext&, Reply<R>, Args...)> {
  using Value = R;
  using Arguments = std::tuple<std::decay_t<Args>...>;
  static constexpr bool answers_later = true;
};

template <auto Body>
void run_body(const CommandContext& context, const nlohmann::json& arguments,
              std::string_view command, const std::array<std::string_view, 8>& keys,
              const CallReply& reply) {
  using Traits = BodyTraits<decltype(Body)>;
  typename Traits::Arguments values;
  std::optional<Error> rejection;
  [&]<std::size_t... I>(std::index_sequence<I...>) {
    (([&] {
       if (rejection) return;
       auto value = extract<std::tuple_element_t<I, typename Traits::Arguments>>(arguments, command,
                                                                                 keys[I]);
       if (!value) {
         rejection = std::move(value).take_error();
         return;
       }
       std::get<I>(values) = std::move(*value);
     }()),
     ...);
  }
  (std::make_index_sequence<std::tuple_size_v<typename Traits::Arguments>>{});
  if (rejection) return reply.send(std::move(*rejection));

  std::apply(
      [&](auto&&... args) {
        if constexpr (Traits::answers_later) {
          Body(context, Reply<typename Traits::Value>(reply),
               std::forward<decltype(args)>(args)...);
        } else {
          reply.send(command_answer(Body(context, std::forward<decltype(args)>(args)...)));
        }
      },
      std::move(values));
}

// Which of the body's parameters are optional texts, so that the table itself says which keys
// may be left out.
template <auto Body>
constexpr std::array<bool, 8> optional_keys() {
  using Arguments = typename BodyTraits<decltype(Body)>::Arguments;
  std::array<bool, 8> optional{};
  [&]<std::size_t... I>(std::index_sequence<I...>) {
    ((optional[I] = std::is_same_v<std::tuple_element_t<I, Arguments>, std::optional<std::string>>),
     ...);
  }
  (std::make_index_sequence<std::tuple_size_v<Arguments>>{});
  return optional;
}

}  // namespace command_detail

// One row of the command table. The number of keys must match the body's argument count.
template <auto Body, std::size_t N = 0>
constexpr CommandEntry command(std::string_view name, CommandKind kind,
                               const std::string_view (&keys)[N]) {
  static_assert(
      N == std::tuple_size_v<typename command_detail::BodyTraits<decltype(Body)>::Arguments>,
      "one argument key per body parameter");
  static_assert(N <= 8, "at most eight argument keys");
  std::array<std::string_view, 8> padded{};
  for (std::size_t i = 0; i < N; ++i) padded[i] = keys[i];
  return {name, kind, padded, command_detail::optional_keys<Body>(),
          &command_detail::run_body<Body>};
}

template <auto Body>
constexpr CommandEntry command(std::string_view name, CommandKind kind) {
  static_assert(
      std::tuple_size_v<typename command_detail::BodyTraits<decltype(Body)>::Arguments> == 0,
      "list the body's argument keys");
  return {name, kind, {}, {}, &command_detail::run_body<Body>};
}

}  // namespace launcher
