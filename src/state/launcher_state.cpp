/*
 * Builds the shared state and reads or clears its launcher error slot under that slot's own lock.
 */
#include "state/launcher_state.hpp"

#include <utility>

namespace launcher {

LauncherState::LauncherState(std::string base_url, HttpClient http_client, PersistedCookies cookies,
                             std::optional<std::string> launcher_error)
    : base_url(std::move(base_url)),
      http_client(std::move(http_client)),
      cookies(std::move(cookies), "cookie mutex poisoned"),
      launcher_error(std::move(launcher_error), "launcher error mutex poisoned") {}

std::optional<std::string> current_launcher_error(LauncherState& state) {
  // The temporary guard lives until the returned copy is made, so the caller can use the text
  // without a lock.
  return *state.launcher_error.lock();
}

void clear_launcher_error(LauncherState& state) { *state.launcher_error.lock() = std::nullopt; }

}  // namespace launcher
