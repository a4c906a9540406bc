// A LauncherState for tests that never send a request.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "state/launcher_state.hpp"

namespace launcher::testing {

inline std::shared_ptr<LauncherState> make_test_state(
    std::optional<std::string> launcher_error = std::nullopt) {
  auto client = HttpClient::create({});
  return std::make_shared<LauncherState>("http://127.0.0.1:1", std::move(*client),
                                         PersistedCookies{}, std::move(launcher_error));
}

}  // namespace launcher::testing
