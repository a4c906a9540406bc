/*
 * Passes the application handle to PersistedCookies::load and returns its answer unchanged.
 */
#include "state/session_store.hpp"

namespace launcher {

std::pair<PersistedCookies, std::optional<std::string>> load_session_store(AppHandle& app) {
  return PersistedCookies::load(app);
}

}  // namespace launcher
