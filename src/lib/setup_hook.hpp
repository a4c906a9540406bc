// The start-up step that builds the shared state and hands it to the dispatcher.
#pragma once

#include <string>

#include "http/http_client.hpp"
#include "lib/app_handle.hpp"
#include "lib/dispatcher.hpp"

namespace launcher {

// Settles the record of the last self-update (settle_handover_at_start), loads the session
// store, builds LauncherState from `base_url` (the account base address), the shared client
// (moved in) and the store, puts the load's warning into the error slot, and registers the state
// with `dispatcher`. Runs once on the main thread before the first dispatch; it cannot fail.
void run_setup_hook(AppHandle& app, Dispatcher& dispatcher, HttpClient http_client,
                    std::string base_url);

}  // namespace launcher
