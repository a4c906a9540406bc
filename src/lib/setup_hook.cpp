/*
 * Builds the shared state at start-up in a fixed order: the update record is settled before the
 * session store is read, and the dispatcher receives the finished state last.
 */
#include "lib/setup_hook.hpp"

#include <memory>
#include <utility>

#include "state/session_store.hpp"
#include "updater/update_handover.hpp"

namespace launcher {

void run_setup_hook(AppHandle& app, Dispatcher& dispatcher, HttpClient http_client,
                    std::string base_url) {
  settle_handover_at_start(app.identifier(), app.package_version());
  // A warning does not stop the start; it travels on inside the state.
  auto [cookies, warning] = load_session_store(app);
  dispatcher.register_state(std::make_shared<LauncherState>(
      std::move(base_url), std::move(http_client), std::move(cookies), std::move(warning)));
}

}  // namespace launcher
