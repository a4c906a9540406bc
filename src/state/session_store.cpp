#include "state/session_store.hpp"

namespace launcher {

// Until the credential-store backed load lands, every run starts signed out.
std::pair<PersistedCookies, std::optional<std::string>> load_session_store(AppHandle&) {
  return {PersistedCookies{}, std::nullopt};
}

}  // namespace launcher
