// The shared application state, built once by the setup hook and shared by the account and
// game commands for the rest of the run. `base_url` and `http_client` never change and are
// read without a lock. Lock order: `cookies` first, `launcher_error` second, never reversed;
// neither is held across a network request.
#pragma once

#include <optional>
#include <string>

#include "http/http_client.hpp"
#include "state/persisted_cookies.hpp"
#include "state/poisonable_mutex.hpp"

namespace launcher {

struct LauncherState {
  LauncherState(std::string base_url, HttpClient http_client, PersistedCookies cookies,
                std::optional<std::string> launcher_error);

  const std::string base_url;
  const HttpClient http_client;
  PoisonableMutex<PersistedCookies> cookies;
  // The start-up warning of the session load, until the first successful session save.
  PoisonableMutex<std::optional<std::string>> launcher_error;
};

// A copy of the launcher error slot. Takes only the launcher_error lock.
std::optional<std::string> current_launcher_error(LauncherState& state);

// Empties the launcher error slot. Takes the launcher_error lock; callers that hold the
// cookies lock may call it (that is the allowed order).
void clear_launcher_error(LauncherState& state);

}  // namespace launcher
