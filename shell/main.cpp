// The launcher's entry: the run routine, in the order of its start-up steps.
#include "config/endpoints.hpp"
#include "lib/command_table.hpp"
#include "lib/dispatcher.hpp"
#include "lib/executor.hpp"
#include "lib/setup_hook.hpp"
#include "shell/app_context.hpp"
#include "shell/fatal_fault.hpp"
#include "shell/shell_app.hpp"
#ifdef LAUNCHER_TEST_AUTOMATION
#include "shell/test_automation.hpp"
#endif

namespace launcher {

[[noreturn]] void run() {
  // 1. The shared HTTP client every account, game and patch request goes through.
  auto client = make_launcher_http_client();
  if (!client) fatal_fault("failed to build launcher HTTP client: " + client.error());

  // 2. The application builder: the window host with its handle and folder picker.
  ShellApp app;
  Executor executor;
  Dispatcher dispatcher(launcher_commands(), executor, app.app_handle(), &app.folder_picker());

  // 3. The setup hook owns the client until it moves it into the shared state.
  app.set_setup_hook(
      [&app, &dispatcher, shared_client = std::move(*client)](AppHandle& handle) mutable {
#ifdef LAUNCHER_TEST_AUTOMATION
        forward_page_console(*app.window());
#else
        (void)app;  // only test builds reach into the window here
#endif
        run_setup_hook(handle, dispatcher, std::move(shared_client), auth_base_url());
      });
  // 4. The link opener.
  app.add_link_opener();
  // 5. The command dispatcher.
  app.set_command_handler(
      [&dispatcher](Invocation invocation) { return dispatcher.dispatch(std::move(invocation)); });

  // 6. The application context, built on its own thread with an 8 MiB stack.
  AppConfig config = build_app_context(page_assets(), window_icon_assets());
#ifdef LAUNCHER_TEST_AUTOMATION
  add_test_script(config);
#endif

  // 7. The event loop; the process ends with it, abandoning any command still running.
  end_after_run(app.run(config));
}

}  // namespace launcher

int main() { launcher::run(); }
