// launcher-invoke COMMAND [JSON-ARGS]: runs one launcher command without a window, through the
// launcher's own start-up and dispatcher. Prints every emitted event as
// {"event":NAME,"payload":{...}}, then {"ok":VALUE} or {"error":TEXT}.
// Exit codes: 0 answered (or the command asked the application to end), 1 command error
// (including an unknown command or bad arguments), 2 usage.
// There is no window: close_window and start_window_drag fail with "no window is open", and
// pick_folder answers null without showing a chooser.
#include <future>
#include <iostream>
#include <memory>
#include <nlohmann/json.hpp>

#include "config/endpoints.hpp"
#include "lib/command_table.hpp"
#include "lib/dispatcher.hpp"
#include "lib/setup_hook.hpp"
#include "models/record.hpp"
#include "printing_app.hpp"

namespace {

constexpr const char* kUsage =
    "usage: launcher-invoke COMMAND [JSON-ARGS]\n"
    "  JSON-ARGS is one JSON object of the command's camelCase arguments (default {})\n";

int finish(launcher::PrintingApp& app, const launcher::Result<nlohmann::json>& answer) {
  if (answer) {
    app.print_line(nlohmann::json{{"ok", *answer}}.dump());
  } else {
    app.print_line(nlohmann::json{{"error", answer.error()}}.dump());
  }
  if (auto code = app.exit_request()) return *code;
  return answer ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace launcher;
  if (argc < 2 || argc > 3) {
    std::cerr << kUsage;
    return 2;
  }
  nlohmann::json arguments = nlohmann::json::object();
  if (argc == 3) {
    auto parsed = parse_json_strict(argv[2]);
    if (!parsed || !parsed->is_object()) {
      std::cerr << "JSON-ARGS must be one JSON object"
                << (parsed ? std::string() : ": " + parsed.error()) << '\n'
                << kUsage;
      return 2;
    }
    arguments = std::move(*parsed);
  }

  PrintingApp app;
  // The client is built first, as the launcher's start-up does.
  auto client = HttpClient::create({.cookie_store = true, .user_agent = "launcher/0.1.8"});
  if (!client) {
    return finish(app, fail("failed to build launcher HTTP client: " + client.error()));
  }
  Executor executor;
  Dispatcher dispatcher(launcher_commands(), executor, app, nullptr);
  run_setup_hook(app, dispatcher, std::move(*client), auth_base_url());

  auto answered = std::make_shared<std::promise<Result<nlohmann::json>>>();
  auto answer = answered->get_future();
  std::string command = argv[1];
  bool known = dispatcher.dispatch(
      {command, std::move(arguments), nullptr,
       [answered](Result<nlohmann::json> result) { answered->set_value(std::move(result)); }});
  if (!known) return finish(app, fail(command_not_found_text(command)));
  try {
    return finish(app, answer.get());
  } catch (const std::future_error&) {
    // A fatal fault ended the command without an answer; its text is already on stderr.
    return finish(app, fail("the command ended without an answer"));
  }
}
