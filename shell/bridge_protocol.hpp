// The messages between the page's script interface (shell/bridge_script.cpp) and the host.
//
// Page to host: one JSON text per call, an object that begins with the page's bridge key,
// {"key":"KEY", followed by "kind": "invoke" with "cmd" and "args", "kind": "listen" or
// "unlisten" with "event", or "kind": "open" with "url".
// Host to page: every reply is the JSON text {"ok": true, "value": V} or
// {"ok": false, "error": "text"}, which the page parses with JSON.parse; events go to the page
// as a call whose arguments are JSON string literals, so no answer or payload is ever run as
// script. Pure functions; safe from any thread.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "lib/invocation.hpp"
#include "lib/result.hpp"
#include "shell/event_queue.hpp"

namespace launcher {

struct InvokeRequest {
  std::string command;
  nlohmann::json arguments;  // always an object; anything else the page sent counts as {}
};

struct SubscriptionRequest {
  std::string event;
  bool subscribe;  // false: one listener of `event` went away
};

struct OpenUrlRequest {
  std::string url;
};

using BridgeRequest = std::variant<InvokeRequest, SubscriptionRequest, OpenUrlRequest>;

// The refusal of a call that does not carry the bridge key, whatever it asked for.
inline constexpr std::string_view kForeignCallerText =
    "Refused: the call did not come from the launcher's page";

// The most a call of the page may hold: far more than any command's arguments.
inline constexpr std::size_t kMaxBridgeMessageBytes = std::size_t{1} << 20;

// Reads one call. Looks at its size first, then at its key, and parses it only then: a call
// over kMaxBridgeMessageBytes is refused by its size, and one that does not begin with
// `bridge_key` (which must not be empty) with kForeignCallerText.
Result<BridgeRequest> parse_bridge_request(std::string_view message_json,
                                           std::string_view bridge_key);

// The reply text that settles one page call.
std::string bridge_reply(const CommandAnswer& answer);

// An emitted payload as a JSON value. Fails when the text is not exactly one JSON value.
Result<nlohmann::json> parse_event_payload(std::string_view payload_json);

// The one script that hands `events`, in their order, to the page's listeners of each.
std::string event_delivery_script(const std::vector<QueuedEvent>& events);

// Whether the link opener may hand `url` to the system: http://, https://, mailto: and tel:
// addresses only (scheme letters in any case).
bool is_openable_url(std::string_view url);

}  // namespace launcher
