/*
 * Drives read_site_answer and read_envelope with a real HTTP client against a local test site,
 * where a fault set on one path decides the status and body that come back. The fixture's answer()
 * sets the fault, sends the request and reads the reply with the client manifest texts, so a case
 * needs only a status, a body and, where wanted, the caller's steps. The tests pin exact message
 * texts, which stage decides the outcome when several could, and the order in which the caller's
 * steps run.
 */
#include "models/site_answer.hpp"

#include <gtest/gtest.h>

#include "config/site_api.hpp"
#include "test_site.hpp"

namespace launcher {

struct TestPayload {
  std::string name;
};

// Ties the JSON key "name" to the member for the envelope reader. It stands outside the unnamed
// namespace below because a specialization must be declared in a namespace that encloses its
// template, and it must come before the first read of a TestPayload.
template <>
struct RecordSpec<TestPayload> {
  static constexpr std::string_view name = "TestPayload";
  static constexpr auto fields = std::make_tuple(field("name", &TestPayload::name));
};

namespace {

// Must equal the path that client_versions_request asks for; otherwise the fault would sit on a
// path no request reaches.
constexpr const char* kPath = "/api/launcher/clients";

class SiteAnswerTest : public ::testing::Test {
 protected:
  // A fatal failure here makes GoogleTest skip the test body, so no test runs against a site that
  // did not start.
  void SetUp() override { ASSERT_TRUE(site.start()); }

  // The status argument is the HTTP status; the "status" key inside the body is independent of it,
  // which lets a case make the two disagree.
  Result<TestPayload> answer(int status, std::string body, const SiteHeadStep& head = {},
                             const SiteSuccessStep& success = {}) {
    test_site::Fault fault;
    fault.status = status;
    fault.body = std::move(body);
    site.set_fault(kPath, fault);
    return read_site_answer<TestPayload>(client.send(client_versions_request(site.base_url())),
                                         kClientManifestAnswerTexts, head, success);
  }

  // Declared before the client, so it is destroyed after it and outlives the client's use of it.
  test_site::TestSite site{LAUNCHER_SOURCE_DIR "/tools/test_site/data"};
  HttpClient client = *make_launcher_http_client();
};

TEST_F(SiteAnswerTest, FollowsTheStandardSequence) {
  // Spelled out rather than built from the constants, so a changed wording of either part fails
  // the test.
  const std::string parse =
      "Failed to parse launcher client manifest response: error decoding response body";
  const std::string missing = "Launcher client manifest response is missing data.";
  // A body that is not JSON at all names the parser's reason; a JSON body that is not the
  // envelope names the reader's.
  const std::string syntax = parse + ": [json.exception.parse_error.101] parse error at line 1, ";
  // Some rows give two stages a reason to act. HTML with status 500 yields the parse text, since
  // the envelope is read before the status is looked at; the 404 row fails although its envelope
  // says 200, and the HTTP 200 row succeeds although its envelope says 500. In the trailing text
  // row the envelope fills columns 1 to 47 and the space column 48, so the error names column 49.
  const struct {
    const char* name;
    int status;
    std::string body;
    std::string outcome;  // the payload's name on success, else the message
    bool ok;
  } cases[] = {
      {"401 with envelope", 401, R"({"status":401,"message":"Sign in first."})", "Sign in first.",
       false},
      {"200 without data", 200, R"({"status":200,"message":"OK"})", missing, false},
      {"200 with data null", 200, R"({"status":200,"message":"OK","data":null})", missing, false},
      {"500 with HTML", 500, "<html><body>Internal error</body></html>",
       syntax + "column 1: syntax error while parsing value - invalid literal; last read: '<'",
       false},
      {"empty body", 502, "",
       syntax + "column 1: syntax error while parsing value - unexpected end of input; "
                "expected '[', '{', or a literal",
       false},
      {"status 70000", 200, R"({"status":70000,"message":"OK","data":{"name":"a"}})",
       parse + ": invalid value: integer `70000`, expected u16 at `status`", false},
      {"status -1", 200, R"({"status":-1,"message":"OK","data":{"name":"a"}})",
       parse + ": invalid value: integer `-1`, expected u16 at `status`", false},
      {"missing message", 200, R"({"status":200,"data":{"name":"a"}})",
       parse + ": missing field `message`", false},
      {"null message", 200, R"({"status":200,"message":null,"data":{"name":"a"}})",
       parse + ": invalid type: null, expected a string at `message`", false},
      {"repeated key", 200, R"({"status":200,"message":"","message":"","data":{"name":"a"}})",
       parse + ": duplicate field `message`", false},
      {"trailing text", 200, R"({"status":200,"message":"","data":{"name":"a"}} x)",
       syntax + "column 49: syntax error while parsing value - invalid literal; last read: "
                "'\"a\"}} x'; expected end of input",
       false},
      {"byte-order mark", 200,
       "\xEF\xBB\xBF"
       R"({"status":200,"message":"","data":{"name":"a"}})",
       parse + ": byte-order mark before the JSON value at line 1, column 1", false},
      {"bad payload", 200, R"({"status":200,"message":"","data":{"name":1}})",
       parse + ": invalid type: integer `1`, expected a string at `name` at `data`", false},
      {"404 with status 200 and data", 404,
       R"({"status":200,"message":"Gone away.","data":{"name":"a"}})", "Gone away.", false},
      {"error status with empty message", 403, R"({"status":403,"message":""})", "", false},
      {"extra keys", 200, R"({"x":{"y":[null]},"status":0,"message":"","data":{"name":"a"},"z":1})",
       "a", true},
      {"envelope status 500 with HTTP 200", 200,
       R"({"status":500,"message":"bad","data":{"name":"b"}})", "b", true},
      {"array form", 200, R"([200,"OK",{"name":"c"}])", "c", true},
  };
  // The ok check is fatal because the next line reads either the value or the error according to
  // c.ok, and the wrong one must not be touched.
  for (const auto& c : cases) {
    auto result = answer(c.status, c.body);
    ASSERT_EQ(result.ok(), c.ok) << c.name;
    EXPECT_EQ(c.ok ? result->name : result.error(), c.outcome) << c.name;
  }
}

TEST_F(SiteAnswerTest, ServesThePayloadFromTheDataFolder) {
  // No fault is set here, so the reply is the site's own; taking the payload as plain JSON needs
  // no RecordSpec for it.
  auto sent = client.send(client_versions_request(site.base_url()));
  auto envelope = read_envelope<nlohmann::json>(*sent);
  ASSERT_TRUE(envelope.ok()) << envelope.error();
  EXPECT_EQ((*envelope->data)["clients"][0]["slug"], "main");
}

TEST_F(SiteAnswerTest, SendFailureAndCutBodyUseTheCallerTexts) {
  // Copied while the site runs, so the request sent after site.stop() goes to the same address.
  const std::string base = site.base_url();
  test_site::Fault cut;
  // A body that breaks off still counts as a sent answer, so its failure comes under the parse
  // text, not the send text.
  cut.cut_after = 5;
  site.set_fault(kPath, cut);
  auto short_body = read_site_answer<TestPayload>(client.send(client_versions_request(base)),
                                                  kPatchListAnswerTexts);
  ASSERT_FALSE(short_body.ok());
  EXPECT_TRUE(short_body.error().starts_with("Failed to parse launcher patch list response: "))
      << short_body.error();
  EXPECT_NE(short_body.error(),
            std::string(kPatchListAnswerTexts.parse) + std::string(kUndecodableBodyText));

  site.stop();
  auto unsent = read_site_answer<TestPayload>(client.send(client_versions_request(base)),
                                              kPatchListAnswerTexts);
  ASSERT_FALSE(unsent.ok());
  EXPECT_TRUE(unsent.error().starts_with("Failed to load launcher patch list: error sending"))
      << unsent.error();
}

TEST_F(SiteAnswerTest, CallerStepsRunInTheirPlaces) {
  std::vector<std::string> steps;
  auto head = [&](const HttpResponseHead& h) -> Result<void> {
    steps.push_back("head " + std::to_string(h.status));
    return {};
  };
  auto success = [&]() -> Result<void> {
    steps.push_back("success");
    return {};
  };
  EXPECT_FALSE(answer(401, R"({"status":1,"message":"no"})", head, success).ok());
  EXPECT_FALSE(answer(500, "<html>", head, success).ok());
  EXPECT_EQ(answer(200, R"({"status":1,"message":""})", head, success).error(),
            "Launcher client manifest response is missing data.");
  // The 401 stops at the status and the HTML at the parse, so both leave only a head entry. The
  // 200 without data reaches the success step first and fails on the missing data afterwards.
  EXPECT_EQ(steps, (std::vector<std::string>{"head 401", "head 500", "head 200", "success"}));

  auto failing_head = [](const HttpResponseHead&) -> Result<void> { return fail("store"); };
  // The body would fail to parse too, but the head step runs earlier and its error comes back
  // without a prefix.
  EXPECT_EQ(answer(500, "<html>", failing_head).error(), "store");
  auto failing_success = []() -> Result<void> { return fail("name"); };
  // The data is present, yet the failing success step wins because it runs before the data is
  // handed out.
  EXPECT_EQ(
      answer(200, R"({"status":1,"message":"","data":{"name":"a"}})", {}, failing_success).error(),
      "name");
}

}  // namespace
}  // namespace launcher
