/*
 * Checks the text protocol between page and host in both directions. Page calls go through
 * parse_bridge_request, which tests size, then key, then JSON, and yields one of three request
 * types. In the other direction, bridge_reply and event_delivery_script build what the page
 * receives. The last test covers which addresses may be opened outside the launcher.
 */
#include "shell/bridge_protocol.hpp"

#include <gtest/gtest.h>

namespace launcher {
namespace {

using nlohmann::json;

constexpr std::string_view kKey = "0123abcd";

// `message` (the text of one non-empty JSON object) as the page sends it: the bridge key first.
std::string keyed(std::string_view message) {
  // The message's own "{" is dropped and written again before the key: {"kind":"open"} becomes
  // {"key":"0123abcd","kind":"open"}. An empty object would leave a comma before the closing
  // brace, which is not JSON.
  return R"({"key":")" + std::string(kKey) + R"(",)" + std::string(message.substr(1));
}

// The keyed text is a temporary that is gone when this returns, so a request must own its strings
// for the tests to read them afterwards.
Result<BridgeRequest> parse_keyed(std::string_view message) {
  return parse_bridge_request(keyed(message), kKey);
}

TEST(BridgeProtocol, InvokeCarriesCommandAndArgumentObject) {
  struct Case {
    const char* name;
    const char* message;
    json arguments;
  };
  // Arguments that are missing, null or not an object all become an empty object, so a command
  // handler can count on getting an object.
  const Case cases[] = {
      {"object",
       R"({"kind":"invoke","cmd":"login","args":{"username":"a","password":"b"}})",
       {{"username", "a"}, {"password", "b"}}},
      {"missing", R"({"kind":"invoke","cmd":"logout"})", json::object()},
      {"null", R"({"kind":"invoke","cmd":"logout","args":null})", json::object()},
      {"array", R"({"kind":"invoke","cmd":"logout","args":[1,2]})", json::object()},
      {"text", R"({"kind":"invoke","cmd":"logout","args":"x"})", json::object()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto request = parse_keyed(c.message);
    ASSERT_TRUE(request.ok()) << request.error();
    const auto* invoke = std::get_if<InvokeRequest>(&*request);
    ASSERT_NE(invoke, nullptr);
    EXPECT_EQ(invoke->arguments, c.arguments);
  }
}

TEST(BridgeProtocol, SubscriptionsAndOpenRequests) {
  auto listen = parse_keyed(R"({"kind":"listen","event":"game-patch-progress"})");
  ASSERT_TRUE(listen.ok());
  const auto& subscribe = std::get<SubscriptionRequest>(*listen);
  EXPECT_EQ(subscribe.event, "game-patch-progress");
  EXPECT_TRUE(subscribe.subscribe);

  auto unlisten = parse_keyed(R"({"kind":"unlisten","event":"game-patch-progress"})");
  ASSERT_TRUE(unlisten.ok());
  EXPECT_FALSE(std::get<SubscriptionRequest>(*unlisten).subscribe);

  auto open = parse_keyed(R"({"kind":"open","url":"https://example.org/"})");
  ASSERT_TRUE(open.ok());
  EXPECT_EQ(std::get<OpenUrlRequest>(*open).url, "https://example.org/");
}

TEST(BridgeProtocol, MalformedCallsAreRejectedWithAReason) {
  const std::pair<const char*, const char*> cases[] = {
      {R"({"kind":"invoke"})", "invalid invoke call: missing cmd"},
      {R"({"kind":"listen"})", "invalid listen call: missing event"},
      {R"({"kind":"open"})", "invalid open call: missing url"},
      {R"({"kind":"teleport"})", "unknown bridge call kind: teleport"},
  };
  const std::string long_kind(1000, 'k');
  // An unknown kind is quoted in the error only up to 64 characters plus an ellipsis, so a
  // 1000-character kind does not come back in full.
  auto long_name = parse_keyed(R"({"kind":")" + long_kind + R"("})");
  ASSERT_FALSE(long_name.ok());
  EXPECT_EQ(long_name.error(), "unknown bridge call kind: " + std::string(64, 'k') + "…");
  for (const auto& [message, reason] : cases) {
    auto request = parse_keyed(message);
    ASSERT_FALSE(request.ok()) << message;
    EXPECT_EQ(request.error(), reason);
  }
  // These bypass parse_keyed and only need to fail, whatever the reason. The fourth holds the
  // right key, but neither in first place nor with a kind.
  for (const char* message : {"", "[]", "\"invoke\"", R"({"cmd":"login","key":"0123abcd"})", "{"}) {
    EXPECT_FALSE(parse_bridge_request(message, kKey).ok()) << message;
  }
}

TEST(BridgeProtocol, CallsWithoutTheBridgeKeyAreRefusedWhateverTheyAsk) {
  // Each message is paired with the key the host expects. Near misses, such as one letter in
  // another case or one character too few, are refused like a missing key. So is the right key
  // after a leading space, or with no other member behind it.
  const std::pair<std::string, std::string_view> cases[] = {
      {R"({"kind":"invoke","cmd":"logout"})", kKey},
      {R"({"kind":"invoke","cmd":"logout","key":null})", kKey},
      {R"({"kind":"invoke","cmd":"logout","key":"0123abcD"})", kKey},
      {R"({"kind":"invoke","cmd":"logout","key":"0123abc"})", kKey},
      {R"({"kind":"listen","event":"game-patch-progress","key":""})", ""},
      {R"({"kind":"open","url":"https://example.org/","key":7})", kKey},
      {R"({"kind":"teleport"})", kKey},
      // The key is read where the page writes it, first, before anything else is parsed.
      {R"({"kind":"invoke","cmd":"logout","key":"0123abcd"})", kKey},
      {R"( {"key":"0123abcd","kind":"invoke","cmd":"logout"})", kKey},
      {R"({"key":"0123abcd"})", kKey},
  };
  for (const auto& [message, key] : cases) {
    auto request = parse_bridge_request(message, key);
    ASSERT_FALSE(request.ok()) << message;
    // The text is the same in every case: even the unknown kind "teleport" is not named, because
    // without the key the call is not looked at further.
    EXPECT_EQ(request.error(), kForeignCallerText) << message;
  }
}

TEST(BridgeProtocol, TheSizeIsCheckedFirstThenTheKeyThenTheJson) {
  const std::string too_large = "Refused: a call of the page is at most 1048576 bytes";
  const std::string head = R"({"kind":"invoke","cmd":"logout","args":{"pad":")";
  // Padded so that the keyed message is exactly `size` bytes long.
  const auto padded = [&](std::size_t size) {
    // The frame is the keyed message with an empty pad, and each "p" adds one byte, so size -
    // frame of them reach the wanted length. A size below the frame would wrap around, as the type
    // is unsigned.
    const std::size_t frame = keyed(head + "\"}}").size();
    return keyed(head + std::string(size - frame, 'p') + "\"}}");
  };
  // Confirms the helper's arithmetic first, since the next check only shows that the limit itself
  // is allowed if the message is exactly that long.
  ASSERT_EQ(padded(kMaxBridgeMessageBytes).size(), kMaxBridgeMessageBytes);
  EXPECT_TRUE(parse_bridge_request(padded(kMaxBridgeMessageBytes), kKey).ok());
  struct Case {
    const char* name;
    std::string message;
    std::string error;
  };
  // Each message breaks more than one rule or only the last, so its error shows which check ran
  // first. The 64 MiB of brackets have neither key nor valid JSON, yet the size is reported; the
  // third is short enough and fails on the key; only the fourth reaches the JSON parser.
  const Case cases[] = {
      {"one byte over", padded(kMaxBridgeMessageBytes + 1), too_large},
      {"64 MiB without the key", std::string(std::size_t{64} << 20, '['), too_large},
      {"without the key, not JSON", "{" + std::string(1000, '['), std::string(kForeignCallerText)},
      {"keyed, not JSON", keyed(R"({"kind":"invoke",)"), "invalid bridge call: "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto request = parse_bridge_request(c.message, kKey);
    ASSERT_FALSE(request.ok());
    // Only the beginning is compared, because the parser's own details follow "invalid bridge
    // call: ".
    EXPECT_TRUE(request.error().starts_with(c.error)) << request.error();
  }
}

TEST(BridgeProtocol, RepliesAreJsonDocuments) {
  // Replies are parsed before comparing, so member order and spacing do not matter. A null answer
  // still carries its "value" member.
  EXPECT_EQ(json::parse(bridge_reply(nlohmann::ordered_json{{"os", "linux"}})),
            (json{{"ok", true}, {"value", {{"os", "linux"}}}}));
  EXPECT_EQ(json::parse(bridge_reply(nlohmann::ordered_json(nullptr))),
            (json{{"ok", true}, {"value", nullptr}}));
  EXPECT_EQ(json::parse(bridge_reply(fail("Failed to reach login endpoint: timeout"))),
            (json{{"ok", false}, {"error", "Failed to reach login endpoint: timeout"}}));
}

TEST(BridgeProtocol, EventScriptPassesNamesAndPayloadsAsStringLiteralsInOrder) {
  auto payload = parse_event_payload(R"({"message":"</script>\u2028"})");
  ASSERT_TRUE(payload.ok()) << payload.error();
  const std::string script =
      event_delivery_script({{"x\"); alert(1); (\"", *payload},
                             {"game-patch-progress", nlohmann::json{{"stage", "applied"}}}});
  // A payload is written as JSON and then quoted once more as a string literal, so
  // {"stage":"applied"} appears as "{\"stage\":\"applied\"}". The quotes in the first event name
  // are escaped too, which keeps its alert(1) inside the literal as plain text.
  EXPECT_EQ(script,
            "((deliver) => {\n  if (!deliver) return;\n"
            R"(  deliver("x\"); alert(1); (\"", "{\"message\":\"</script>\u2028\"}");)"
            "\n"
            R"(  deliver("game-patch-progress", "{\"stage\":\"applied\"}");)"
            "\n})(window.__GREYHOLLOWS_DELIVER__);");
  EXPECT_FALSE(parse_event_payload("{not json").ok());
  // A valid value followed by more text is refused: the whole payload must be one JSON document.
  EXPECT_FALSE(parse_event_payload("1 2").ok());
}

TEST(BridgeProtocol, OnlyWebMailAndPhoneAddressesMayBeOpened) {
  // The scheme is matched without regard to case, and web addresses need the "//" after it, while
  // mailto and tel do not. The page's own scheme is not openable either.
  const std::pair<const char*, bool> cases[] = {
      {"https://greyhollows.org/register", true},
      {"http://greyhollows.org/", true},
      {"HTTPS://greyhollows.org/", true},
      {"mailto:team@greyhollows.org", true},
      {"tel:+4912345", true},
      {"file:///etc/passwd", false},
      {"javascript:alert(1)", false},
      {"greyhollows://localhost/launcher.html", false},
      {"https:greyhollows.org", false},
      {"ftp://greyhollows.org/", false},
      {"/relative/path", false},
      {"", false},
  };
  for (const auto& [url, allowed] : cases) EXPECT_EQ(is_openable_url(url), allowed) << url;
}

}  // namespace
}  // namespace launcher
