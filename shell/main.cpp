// The launcher's entry: the run routine, in the order of its start-up steps.
#include "shell/app_context.hpp"
#include "shell/fatal_fault.hpp"
#include "shell/shell_app.hpp"

namespace launcher {

[[noreturn]] void run() {
  // The application builder: the window host with its handle and folder picker.
  ShellApp app;
  app.add_link_opener();
  const AppConfig config = build_app_context(page_assets(), window_icon_assets());
  auto exit_code = app.run(config);
  if (!exit_code) fatal_fault("error while running the application: " + exit_code.error());
  end_process(*exit_code);
}

}  // namespace launcher

int main() { launcher::run(); }
