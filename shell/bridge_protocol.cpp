/*
 * Translates between the page's text messages and the launcher's typed requests, replies and
 * events. parse_bridge_request checks size, then key, then JSON, and turns the kind into an
 * invoke, subscription or open request. Answers go back through bridge_reply as one JSON object,
 * and queued events leave as a script that calls a delivery function in the page. is_openable_url
 * is a separate test on an address's scheme.
 */
#include "shell/bridge_protocol.hpp"

#include <openssl/crypto.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <optional>

#include "lib/dispatcher.hpp"
#include "models/record.hpp"

namespace launcher {

// Besides kind the fields are optional, as each kind needs its own; required then asks for the one
// that matters.
struct BridgeMessage {
  std::string kind;
  std::optional<std::string> cmd;
  std::optional<nlohmann::json> args;
  std::optional<std::string> event;
  std::optional<std::string> url;
};

template <>
struct RecordSpec<BridgeMessage> {
  static constexpr std::string_view name = "BridgeMessage";
  static constexpr auto fields =
      std::make_tuple(field("kind", &BridgeMessage::kind), field("cmd", &BridgeMessage::cmd),
                      field("args", &BridgeMessage::args), field("event", &BridgeMessage::event),
                      field("url", &BridgeMessage::url));
};

namespace {

Result<std::string> required(const std::optional<std::string>& value, std::string_view key,
                             std::string_view kind) {
  if (!value) return fail("invalid " + std::string(kind) + " call: missing " + std::string(key));
  return *value;
}

// JSON text as a string literal that is also a valid script string literal: ASCII only, so
// no line or paragraph separator can end it early.
std::string script_string_literal(std::string_view text) {
  return nlohmann::json(std::string(text))
      .dump(-1, ' ', true, nlohmann::json::error_handler_t::replace);
}

// Whether the message begins as the page's interface writes it, with the key first.
bool begins_with_key(std::string_view message, std::string_view key) {
  static constexpr std::string_view kOpening = R"({"key":")";
  static constexpr std::string_view kClosing = R"(",)";
  // With an empty key, a message opening with {"key":"", would match. The length test also keeps
  // the comparison below within the message: a 32-character key needs at least 8 + 32 + 2 = 42
  // bytes.
  if (key.empty() || message.size() < kOpening.size() + key.size() + kClosing.size()) {
    return false;
  }
  // CRYPTO_memcmp takes the same time wherever the first difference lies, so timing does not show
  // how much of the key matched.
  return message.starts_with(kOpening) &&
         CRYPTO_memcmp(message.data() + kOpening.size(), key.data(), key.size()) == 0 &&
         message.substr(kOpening.size() + key.size()).starts_with(kClosing);
}

}  // namespace

Result<BridgeRequest> parse_bridge_request(std::string_view message_json,
                                           std::string_view bridge_key) {
  if (message_json.size() > kMaxBridgeMessageBytes) {
    return fail("Refused: a call of the page is at most " + std::to_string(kMaxBridgeMessageBytes) +
                " bytes");
  }
  // The key is compared on the raw text, so a message without it does not reach the JSON reader.
  if (!begins_with_key(message_json, bridge_key)) return fail(std::string(kForeignCallerText));
  auto message = read_json<BridgeMessage>(message_json);
  if (!message) return fail("invalid bridge call: " + message.error());
  if (message->kind == "invoke") {
    auto command = required(message->cmd, "cmd", message->kind);
    if (!command) return std::move(command).take_error();
    // Commands get an object in either case: missing arguments, or others such as [1, 2], become
    // {}.
    nlohmann::json arguments = message->args.value_or(nlohmann::json::object());
    if (!arguments.is_object()) arguments = nlohmann::json::object();
    return BridgeRequest(InvokeRequest{std::move(*command), std::move(arguments)});
  }
  if (message->kind == "listen" || message->kind == "unlisten") {
    auto event = required(message->event, "event", message->kind);
    if (!event) return std::move(event).take_error();
    return BridgeRequest(SubscriptionRequest{std::move(*event), message->kind == "listen"});
  }
  if (message->kind == "open") {
    auto url = required(message->url, "url", message->kind);
    if (!url) return std::move(url).take_error();
    return BridgeRequest(OpenUrlRequest{std::move(*url)});
  }
  return fail("unknown bridge call kind: " + echoed_name(message->kind));
}

std::string bridge_reply(const CommandAnswer& answer) {
  // The ordered type keeps ok as the first member, as in {"ok":true,"value":5}.
  nlohmann::ordered_json reply = nlohmann::ordered_json::object();
  reply["ok"] = answer.ok();
  if (answer) {
    reply["value"] = *answer;
  } else {
    reply["error"] = answer.error();
  }
  return reply.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

Result<nlohmann::json> parse_event_payload(std::string_view payload_json) {
  auto payload = parse_json_strict(payload_json);
  if (!payload) return fail("event payload is not valid JSON: " + payload.error());
  return std::move(*payload);
}

std::string event_delivery_script(const std::vector<QueuedEvent>& events) {
  std::string script = "((deliver) => {\n  if (!deliver) return;\n";
  for (const QueuedEvent& event : events) {
    const std::string payload_text =
        event.payload.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    // The payload is encoded twice, as JSON and then as a literal holding that text: {"a":1} is
    // written "{\"a\":1}". The page's function gets two strings per event.
    script += "  deliver(" + script_string_literal(event.name) + ", " +
              script_string_literal(payload_text) + ");\n";
  }
  return script + "})(window.__GREYHOLLOWS_DELIVER__);";
}

bool is_openable_url(std::string_view url) {
  static constexpr std::array<std::string_view, 4> kAllowedPrefixes{"http://", "https://",
                                                                    "mailto:", "tel:"};
  const auto colon = url.find(':');
  if (colon == std::string_view::npos) return false;
  std::string lowered(url.substr(0, std::min(url.size(), colon + 3)));
  std::ranges::transform(lowered.begin(), lowered.begin() + static_cast<long>(colon),
                         lowered.begin(),
                         [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return std::ranges::any_of(kAllowedPrefixes,
                             [&](std::string_view prefix) { return lowered.starts_with(prefix); });
}

}  // namespace launcher
