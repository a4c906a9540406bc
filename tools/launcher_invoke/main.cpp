// launcher-invoke COMMAND [JSON-ARGS]: runs one launcher command without a window, through the
// launcher's own start-up and dispatcher. Prints every emitted event as
// {"event":NAME,"payload":{...}}, then {"ok":VALUE} or {"error":TEXT}. `--help` lists the
// commands from the command table (usage.hpp).
// Exit codes: 0 answered (or the command asked the application to end), 1 command error
// (including an unknown command or bad argument values), 2 usage.
// There is no window: close_window and start_window_drag fail with "no window is open", and
// pick_folder answers null without showing a chooser.
#include <cstdlib>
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
#include "usage.hpp"

namespace {

// As the window does, bytes that are not UTF-8 (a file name, a quoted input) are printed as
// U+FFFD instead of ending the run.
std::string json_line(const nlohmann::ordered_json& line) {
  return line.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

int finish(launcher::PrintingApp& app, const launcher::CommandAnswer& answer) {
  if (answer) {
    app.print_line(json_line({{"ok", *answer}}));
  } else {
    app.print_line(json_line({{"error", answer.error()}}));
  }
  if (auto code = app.exit_request()) return *code;
  return answer ? 0 : 1;
}

int run(int argc, char** argv) {
  using namespace launcher;
  // The updater starts a launcher again without arguments; a test's runner that stands in for
  // the launcher then takes its command from the environment.
  const char* restart_command = argc == 1 ? std::getenv(kRestartCommandVariable) : nullptr;
  const std::string first = argc > 1 ? argv[1] : restart_command ? restart_command : "";
  if (argc == 2 && (first == "--help" || first == "-h")) {
    std::cout << invoke_usage(launcher_commands());
    return 0;
  }
  // No command name starts with a dash: such a word is a mistyped option, not a command.
  if (first.empty() || argc > 3 || first.starts_with('-')) {
    std::cerr << (first.empty() ? "a COMMAND is needed"
                  : argc > 3    ? "one COMMAND and one JSON-ARGS at most"
                                : "unknown option " + first)
              << "\n\n"
              << invoke_usage(launcher_commands());
    return 2;
  }
  nlohmann::json arguments = nlohmann::json::object();
  if (argc == 3) {
    auto parsed = parse_json_strict(argv[2]);
    if (!parsed || !parsed->is_object()) {
      std::cerr << "JSON-ARGS must be one JSON object"
                << (parsed ? std::string() : ": " + parsed.error()) << "\n\n"
                << invoke_usage(launcher_commands());
      return 2;
    }
    arguments = std::move(*parsed);
  }

  PrintingApp app;
  // The client is built first, as the launcher's start-up does.
  auto client = make_launcher_http_client();
  if (!client) {
    return finish(app, fail("failed to build launcher HTTP client: " + client.error()));
  }
  Executor executor;
  Dispatcher dispatcher(launcher_commands(), executor, app, nullptr);
  run_setup_hook(app, dispatcher, std::move(*client), auth_base_url());

  auto answered = std::make_shared<std::promise<CommandAnswer>>();
  auto answer = answered->get_future();
  const std::string& command = first;
  bool known = dispatcher.dispatch(
      {command, std::move(arguments), nullptr,
       [answered](CommandAnswer result) { answered->set_value(std::move(result)); }});
  if (!known) return finish(app, fail(command_not_found_text(command)));
  try {
    return finish(app, answer.get());
  } catch (const std::future_error&) {
    // A fatal fault ended the command without an answer; its text is already on stderr.
    return finish(app, fail("the command ended without an answer"));
  }
}

}  // namespace

int main(int argc, char** argv) {
  // Whatever fails, the caller gets an error line and an exit code, never an abort.
  try {
    return run(argc, argv);
  } catch (const std::exception& fault) {
    std::cout << json_line({{"error", std::string("launcher-invoke: ") + fault.what()}})
              << std::endl;
    return 1;
  }
}
