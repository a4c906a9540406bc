// The account commands against the local test site over 127.0.0.1, with the session store on
// an in-memory credential store.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <future>

#include "auth/account_commands.hpp"
#include "auth/storage_self_check.hpp"
#include "lib/command_table.hpp"
#include "lib/dispatcher.hpp"
#include "state/session_cookies.hpp"
#include "support/recording_app.hpp"
#include "support/session_fixture.hpp"
#include "test_site.hpp"

namespace launcher::testing {
namespace {

using Cookies = std::map<std::string, std::string>;
using test_site::Fault;

// A fault that answers `body` with `status` instead of the route.
Fault answer(int status, std::string body) {
  Fault fault;
  fault.status = status;
  fault.body = std::move(body);
  return fault;
}
// A fault that lets the route run and then changes only the status.
Fault status_only(std::optional<int> status) {
  // With std::nullopt the fault changes nothing, so the sign-out test can run its healthy round
  // and its 500 round through the same lines.
  Fault fault;
  fault.status = status;
  return fault;
}

// gtest builds a new fixture for each test, so the site, its folder and the session start afresh
// and a fault set in one test cannot reach the next.
class AccountSite : public ::testing::Test {
 protected:
  // A fatal failure here makes gtest skip the test body, so no test of this fixture runs against a
  // site that did not start.
  void SetUp() override { ASSERT_TRUE(site_.start()); }

  // Takes the start-up error last, while SessionFixture::state takes it before the cookies: mind
  // the order where a test calls the session fixture directly.
  std::shared_ptr<LauncherState> state(Cookies cookies = {},
                                       std::optional<std::string> login_name = std::nullopt,
                                       std::optional<std::string> error = std::nullopt) {
    return session_.state(site_.base_url(), std::move(error), std::move(cookies),
                          std::move(login_name));
  }
  std::string header_of(const test_site::RecordedRequest& request, std::string_view name) {
    for (const auto& [key, value] : request.headers) {
      if (key == name) return value;
    }
    return "<none>";
  }
  // Needs a request already recorded, since back() on an empty list is undefined: call it after a
  // command that has reached the site.
  test_site::RecordedRequest last_request() { return site_.requests().back(); }

  // The order counts: site_ is built from the path of data_, and as members are destroyed in
  // reverse, the folder object outlives the site.
  TempFolder data_;
  test_site::TestSite site_{data_.path()};
  SessionFixture session_;
};

// Two sign-ins on one state: the first is refused for the blank in the password and shows what is
// sent, the second succeeds and shows what is kept.
TEST_F(AccountSite, SignInStoresCookiesAndLoginNameAndSendsTheAccountHeaders) {
  auto app_state = state({{"old", "1"}});
  auto result = login(*app_state, "  demo ", " demo-pass");
  ASSERT_FALSE(result) << "the password keeps its blank";
  // The user name goes out trimmed, the password untouched. The body is compared as text, so key
  // order and spacing are part of the check.
  EXPECT_EQ(last_request().body, R"({"password":" demo-pass","username":"demo"})");
  EXPECT_EQ(header_of(last_request(), "Cookie"), "old=1");
  EXPECT_EQ(header_of(last_request(), "Origin"), site_.base_url());
  EXPECT_EQ(header_of(last_request(), "Referer"), site_.base_url() + "/");

  // The bytes C2 A0 are a no-break space in UTF-8, so this also checks that trimming goes beyond
  // ASCII blanks.
  result = login(*app_state, "\xC2\xA0 demo\t", "demo-pass");
  ASSERT_TRUE(result) << result.error();
  EXPECT_EQ(to_json_value(*result).dump(), R"({"displayName":"demo"})");
  EXPECT_EQ(persisted_login_name(*app_state), "demo");
  EXPECT_TRUE(app_state->cookies.lock()->cookies.contains("gh_session"));
  // Reads the record back from the credential store and compares it with the state in memory, as a
  // sign-in has to update both.
  auto stored = read_json<PersistedCookiesFile>(*session_.stored_record());
  EXPECT_EQ(stored->login_name, "demo");
  EXPECT_EQ(stored->cookies, app_state->cookies.lock()->cookies);
}

TEST_F(AccountSite, RefusedSignInAnswersTheEnvelopeMessageAndStillTakesCookies) {
  auto app_state = state();
  auto result = login(*app_state, "demo", "wrong");
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), "Invalid username or password.");
  // The cookies of a refused answer are kept and a record is stored, while the login name stays
  // unset: a stored record therefore does not prove a completed sign-in.
  EXPECT_TRUE(app_state->cookies.lock()->cookies.contains("gh_csrf"));
  EXPECT_EQ(persisted_login_name(*app_state), std::nullopt);
  EXPECT_TRUE(session_.stored_record().has_value());
}

TEST_F(AccountSite, SignInRequiresBothFieldsBeforeAnyRequest) {
  auto app_state = state();
  // A password of nothing but blanks counts as missing, although a blank beside other characters
  // is kept, as the first test shows.
  for (auto [user, password] : {std::pair{" \t", "demo-pass"}, std::pair{"demo", "   "}}) {
    EXPECT_EQ(login(*app_state, user, password).error(), "Username and password are required.");
  }
  EXPECT_TRUE(site_.requests().empty());
}

TEST_F(AccountSite, SignInAnswerShapes) {
  // `ok` decides how `expected` is read, so the two must be changed together. `login_name_after`
  // is the name stored once the command has ended, std::nullopt when there is none.
  struct Case {
    const char* name;
    int status;
    const char* body;
    std::string expected;  // the display name, or the message
    bool ok;
    std::optional<std::string> login_name_after;
  };
  // The login name follows the HTTP status, not the outcome: with 200 it is stored as "demo" even
  // where the null payload makes the command fail, with 500 and 403 it stays unset. A payload
  // without a username falls back to the trimmed name typed in, while an empty username is taken
  // as it is.
  const Case cases[] = {
      {"null payload keeps the login name", 200, R"({"status":200,"message":"OK","data":null})",
       "Login response is missing user data.", false, "demo"},
      {"payload without username", 200,
       R"({"status":200,"message":"OK","data":{"provider":"local"}})", "demo", true, "demo"},
      {"empty username is used as it is", 200,
       R"({"status":200,"message":"OK","data":{"username":"","provider":"local"}})", "", true,
       "demo"},
      {"error status with HTML", 500, "<html>oops</html>",
       "Failed to parse login response: error decoding response body: "
       "[json.exception.parse_error.101] parse error at line 1, column 1: syntax error while "
       "parsing value - invalid literal; last read: '<'",
       false, std::nullopt},
      {"envelope status ignored", 403, R"({"status":200,"message":"Banned.","data":null})",
       "Banned.", false, std::nullopt},
  };
  for (const Case& c : cases) {
    // A session of its own for each case, as a login name left by an earlier one would distort the
    // check of login_name_after.
    SessionFixture fresh;
    auto app_state = fresh.state(site_.base_url());
    site_.set_fault("/api/auth/login", answer(c.status, c.body));
    auto result = login(*app_state, " demo ", "demo-pass");
    // Fatal on purpose: the next line reads the display name or the error by c.ok, which must
    // match what the result really holds.
    ASSERT_EQ(result.ok(), c.ok) << c.name;
    EXPECT_EQ(c.ok ? result->display_name : result.error(), c.expected) << c.name;
    EXPECT_EQ(persisted_login_name(*app_state), c.login_name_after) << c.name;
  }
}

TEST_F(AccountSite, UnreachableSiteLeavesTheStoreUnchanged) {
  // Nothing is expected to listen on this port, so the commands fail before any answer. Only the
  // start of each message is compared, since the rest depends on how the connection failed.
  auto app_state = session_.state("http://127.0.0.1:9", std::nullopt, {{"sid", "1"}}, "demo");
  auto signed_in = login(*app_state, "demo", "demo-pass");
  EXPECT_TRUE(signed_in.error().starts_with("Failed to reach login endpoint: "))
      << signed_in.error();
  auto signed_out = logout(*app_state);
  EXPECT_TRUE(signed_out.error().starts_with("Failed to reach logout endpoint: "));
  auto session = auth_session(*app_state);
  EXPECT_TRUE(session.error().starts_with("Failed to load auth session: "));
  auto key = fetch_one_time_key(*app_state);
  EXPECT_TRUE(key.error().starts_with("Failed to reach one-time-key endpoint: "));
  // Sign-out is included here: without an answer the cookies and the name stay, whereas the next
  // test shows that even an answer of 500 clears them.
  EXPECT_EQ(app_state->cookies.lock()->cookies, (Cookies{{"sid", "1"}}));
  EXPECT_EQ(persisted_login_name(*app_state), "demo");
}

TEST_F(AccountSite, SignOutClearsTheStoreWhateverTheStatus) {
  // The first round leaves the route's own status in place; the second turns it into 500, where
  // the command reports a failure and must clear the store all the same.
  for (std::optional<int> status : {std::optional<int>(), std::optional<int>(500)}) {
    SessionFixture fresh;
    auto app_state = fresh.state(site_.base_url(), "warning");
    ASSERT_TRUE(login(*app_state, "demo", "demo-pass"));
    site_.set_fault("/api/auth/logout", status_only(status));
    auto result = logout(*app_state);
    if (status) {
      EXPECT_EQ(result.error(), "Logout request failed with status 500 Internal Server Error");
    } else {
      EXPECT_TRUE(result) << result.error();
    }
    EXPECT_FALSE(has_auth_cookies(*app_state));
    EXPECT_EQ(persisted_login_name(*app_state), std::nullopt);
    EXPECT_TRUE(fresh.keychain->empty());
    EXPECT_EQ(header_of(last_request(), "Origin"), site_.base_url());
    // Both rounds share site_, unlike `fresh`, so the fault is taken away before the next one.
    site_.clear_faults();

    // The client's own jar still holds the site's cookies, but a request with its own (empty)
    // Cookie header goes out without them (the site drops an empty header).
    ASSERT_TRUE(auth_session(*app_state));
    EXPECT_EQ(header_of(last_request(), "Cookie"), "<none>");
  }
}

// A failed answer whose body never comes: both commands answer from the head alone.
TEST_F(AccountSite, FailedSignOutAndSessionAnswersAreNotRead) {
  Fault stalled = status_only(503);
  // The stall begins before the first byte of the body and lasts an hour, so a command that read
  // the body would wait on it instead of giving the status text.
  stalled.body_stall_after = 0;
  stalled.body_stall = std::chrono::hours(1);
  site_.set_fault("/api/auth/logout", stalled);
  site_.set_fault("/api/auth/session", stalled);
  auto app_state = state({{"sid", "1"}});
  EXPECT_EQ(logout(*app_state).error(),
            "Logout request failed with status 503 Service Unavailable");
  EXPECT_EQ(auth_session(*app_state).error(),
            "Auth session request failed with status 503 Service Unavailable");
}

TEST_F(AccountSite, SessionRestoreAfterSignInPrefersTheStoredLoginName) {
  // No cookies and a start-up warning: the query succeeds without a user, hands the warning on as
  // errorMessage and does not call the session expired.
  auto app_state = state({}, std::nullopt, "start-up warning");
  auto before = auth_session(*app_state);
  ASSERT_TRUE(before) << before.error();
  EXPECT_EQ(to_json_value(*before).dump(),
            R"({"user":null,"logoutUrl":"/logout","registrationType":"open",)"
            R"("errorMessage":"start-up warning","sessionExpired":false})");
  EXPECT_EQ(header_of(last_request(), "Origin"), "<none>");

  ASSERT_TRUE(login(*app_state, "demo", "demo-pass"));
  // Changed in memory to differ from the site's "demo", as otherwise the answer could not show
  // which of the two names wins.
  app_state->cookies.lock()->login_name = "Demo Player";
  auto after = auth_session(*app_state);
  ASSERT_TRUE(after) << after.error();
  // The e-mail address and playpoints still come from the site; just the username is replaced. The
  // start-up warning is gone after the sign-in.
  EXPECT_EQ(to_json_value(*after).dump(),
            R"({"user":{"username":"Demo Player","email":"demo@example.org","playpoints":120,)"
            R"("provider":"local"},"logoutUrl":"/logout","registrationType":"open",)"
            R"("errorMessage":null,"sessionExpired":false})");
}

TEST_F(AccountSite, StoredSessionTheSiteNoLongerKnowsIsClearedAsExpired) {
  // Puts a record in place first, so that the empty store at the end proves a removal and not
  // merely that nothing was written.
  session_.keychain->put_text(kSessionTarget, "{}");
  auto app_state = state({{"gh_session", "forgotten"}}, "demo", "warning");
  auto result = auth_session(*app_state);
  ASSERT_TRUE(result) << result.error();
  // Having had a session cookie makes the difference: the test above gets no user either, but
  // without cookies it reports sessionExpired as false.
  EXPECT_TRUE(result->session_expired);
  EXPECT_EQ(result->user, std::nullopt);
  EXPECT_EQ(result->error_message, std::nullopt);
  EXPECT_FALSE(has_auth_cookies(*app_state));
  EXPECT_TRUE(session_.keychain->empty());
}

TEST_F(AccountSite, SessionAnswerFailures) {
  // An empty `message` means that just the failure is checked, not its text.
  struct Case {
    const char* name;
    int status;
    const char* body;
    std::string message;
  };
  // Parse errors name the path from the inside out, as in "`provider` at `user` at `data`". The
  // playpoints value is one above 2147483647, the largest a signed 32-bit integer holds.
  const Case cases[] = {
      {"401 is judged before the body", 401, R"({"status":401,"message":"no","data":null})",
       "Auth session request failed with status 401 Unauthorized"},
      {"unknown status code", 299, "{}", ""},
      {"missing data", 200, R"({"status":200,"message":"try later","data":null})",
       "Auth session response missing data: try later"},
      {"user without provider", 200,
       R"({"status":200,"message":"OK","data":{"user":{},"logout_url":"","registration_type":""}})",
       "Failed to parse auth session response: error decoding response body: missing field "
       "`provider` at `user` at `data`"},
      {"playpoints out of range", 200,
       R"({"status":200,"message":"OK","data":{"user":{"provider":"x","playpoints":2147483648},)"
       R"("logout_url":"","registration_type":""}})",
       "Failed to parse auth session response: error decoding response body: invalid value: "
       "integer `2147483648`, expected i32 at `playpoints` at `user` at `data`"},
  };
  for (const Case& c : cases) {
    site_.set_fault("/api/auth/session", answer(c.status, c.body));
    // A new state for each case, so nothing an earlier answer changed in memory carries over.
    auto result = auth_session(*state());
    if (c.message.empty()) {
      EXPECT_FALSE(result) << c.name;  // 299 succeeds on status but "{}" is no envelope
      continue;
    }
    ASSERT_FALSE(result) << c.name;
    EXPECT_EQ(result.error(), c.message) << c.name;
  }
  // 599 has no standard reason phrase, so the message shows the placeholder where "Unauthorized"
  // stands for 401.
  site_.set_fault("/api/auth/session", answer(599, R"({"status":1,"message":"m"})"));
  EXPECT_EQ(auth_session(*state()).error(),
            "Auth session request failed with status 599 <unknown status code>");
}

// The counterpart of "user without provider" above: `provider` is required, while the other three
// fields may be absent and then come out as null, not as left-out keys.
TEST_F(AccountSite, UserWithoutOptionalFieldsIsAccepted) {
  site_.set_fault("/api/auth/session",
                  answer(200, R"({"status":200,"message":"OK","data":{"user":{"provider":"x"},)"
                              R"("logout_url":"/l","registration_type":"closed"}})"));
  auto result = auth_session(*state());
  ASSERT_TRUE(result) << result.error();
  EXPECT_EQ(to_json_value(result->user).dump(),
            R"({"username":null,"email":null,"playpoints":null,"provider":"x"})");
}

TEST_F(AccountSite, OneTimeKeyIsNewOnEveryCallAndNeedsTheSession) {
  auto app_state = state();
  EXPECT_EQ(fetch_one_time_key(*app_state).error(), "Sign in to get a launch key.");
  ASSERT_TRUE(login(*app_state, "demo", "demo-pass"));
  auto first = fetch_one_time_key(*app_state);
  auto second = fetch_one_time_key(*app_state);
  ASSERT_TRUE(first && second);
  EXPECT_NE(first->one_time_key, second->one_time_key);
  // The header sent must equal the one built from the state, which ties the request to the session
  // that the sign-in stored.
  EXPECT_EQ(header_of(last_request(), "Cookie"), auth_cookie_header(*app_state));
  EXPECT_EQ(header_of(last_request(), "Referer"), site_.base_url() + "/");
  auto json = to_json_value(*second);
  // The site's snake_case names, such as created_at, become camelCase in the command's answer.
  EXPECT_EQ(json["createdAt"], "2026-01-01T00:00:00Z");
  EXPECT_EQ(json["expiresAt"], "2026-01-01T00:05:00Z");
}

TEST_F(AccountSite, OneTimeKeyAnswerShapes) {
  const std::pair<const char*, std::string> cases[] = {
      {R"({"status":200,"message":"OK","data":null})", "One-time-key response is missing data."},
      {R"({"status":200,"message":"OK","data":{"one_time_key":"k","created_at":"c"}})",
       "Failed to parse one-time-key response: error decoding response body: missing field "
       "`expires_at` at `data`"},
  };
  for (const auto& [body, message] : cases) {
    site_.set_fault("/api/auth/one-time-key", answer(200, body));
    EXPECT_EQ(fetch_one_time_key(*state()).error(), message);
  }
  // The HTTP status is 403 while the envelope says 200: the command fails and answers with the
  // envelope's message.
  site_.set_fault("/api/auth/one-time-key",
                  answer(403, R"({"status":200,"message":"Not allowed.","data":null})"));
  EXPECT_EQ(fetch_one_time_key(*state()).error(), "Not allowed.");
}

TEST_F(AccountSite, BaseWithTrailingSlashesGivesOriginWithoutAndRefererWithOne) {
  // Two slashes, so that stripping a single one would not pass. The outcome of the sign-out does
  // not matter here, only the headers it sent.
  auto app_state = session_.state(site_.base_url() + "//");
  (void)logout(*app_state);
  EXPECT_EQ(header_of(last_request(), "Origin"), site_.base_url());
  EXPECT_EQ(header_of(last_request(), "Referer"), site_.base_url() + "/");
}

// A site that takes requests and never answers: a hundred session queries hang on it, yet the
// update check against a healthy site, the platform query and a game start are answered at
// once; then every hung query ends with a time-out text on the short limits.
TEST(HungSite, HungCommandsHoldUpNothingAndEndWithATimeOutText) {
  using namespace std::chrono_literals;
  TempFolder hung_data, healthy_data;
  test_site::TestSite hung{hung_data.path()}, healthy{healthy_data.path()};
  ASSERT_TRUE(hung.start());
  ASSERT_TRUE(healthy.start());
  Fault never;
  never.stall = 1h;
  hung.set_fault("/api/auth/session", never);
  std::filesystem::create_directories(healthy_data.path() / "launcher" / "linux");
  // The temporary stream is closed at the end of this statement, so the manifest is complete on
  // disk before a request can ask for it.
  std::ofstream(healthy_data.path() / "launcher" / "linux" / "version.json")
      << R"({"version":"0.1.9","url":"https://example.org/u.zip","sha256":"00"})";
  // The variable holds for the whole process, hence the unsetenv at the end. It is set before the
  // executor exists, as changing the environment while another thread reads it is a data race.
  setenv("ZQ_LAUNCHER_UPDATE_URL", (healthy.base_url() + "/launcher/linux/version.json").c_str(),
         1);

  SessionFixture session;
  RecordingApp app;
  // Far smaller than the hundred hung queries: if each kept a worker waiting, none would be left
  // for the three commands that must still be answered.
  Executor executor(2);
  Dispatcher dispatcher(launcher_commands(), executor, app, nullptr);
  // The first limit is the one for connecting and the second the one for the answer's head: they
  // return as "1 seconds" and "2 seconds" in the texts compared below, so change them together.
  dispatcher.register_state(std::make_shared<LauncherState>(
      hung.base_url(), *HttpClient::create({true, "launcher/0.1.8", {1s, 2s, 2s}}),
      session.empty_store(), std::nullopt));
  // Starts a command and returns a future for its answer. The promise is shared with the callback
  // because the answer may come long after this lambda has returned; a second answer to one call
  // would throw in set_value.
  auto call = [&](std::string name, nlohmann::json arguments = nlohmann::json::object()) {
    auto promise = std::make_shared<std::promise<CommandAnswer>>();
    auto answer = promise->get_future();
    EXPECT_TRUE(
        dispatcher.dispatch({std::move(name), std::move(arguments), nullptr,
                             [promise](CommandAnswer a) { promise->set_value(std::move(a)); }}));
    return answer;
  };

  std::vector<std::future<CommandAnswer>> hung_calls;
  // Queued ahead of the other three commands, so that those have to get past the whole load.
  for (int i = 0; i < 100; ++i) hung_calls.push_back(call("auth_session"));
  auto platform = call("launcher_platform");
  auto update = call("check_self_update");
  // The blank account name makes the command end at its first check: the message expected below
  // shows that it ran, without a game being started.
  auto game_start = call(
      "launch_game",
      {{"accountName", ""}, {"oneTimeKey", ""}, {"clientFolder", ""}, {"clientVersionKey", ""}});
  // Pointers, because futures cannot be copied into the list. The wait is bounded so that a
  // command that is held up fails the test instead of blocking it in get().
  for (auto* answer : {&platform, &update, &game_start}) {
    ASSERT_EQ(answer->wait_for(60s), std::future_status::ready);
  }
  EXPECT_TRUE(platform.get());
  auto update_status = update.get();
  ASSERT_TRUE(update_status) << update_status.error();
  EXPECT_EQ((*update_status)["updateAvailable"], false);
  EXPECT_EQ(game_start.get().error(), "Account name is required before launching.");
  // Its backlog full, the hung site leaves some connections unaccepted: those end on the connect
  // limit, the others on the head's limit.
  const std::string timed_out = "Failed to load auth session: error sending request for url (" +
                                hung.base_url() + "/api/auth/session): timed out: ";
  for (auto& answer : hung_calls) {
    ASSERT_EQ(answer.wait_for(60s), std::future_status::ready);
    auto value = answer.get();
    ASSERT_FALSE(value);
    EXPECT_TRUE(value.error() == timed_out + "no connection within 1 seconds" ||
                value.error() == timed_out + "the answer's head was not complete within 2 seconds")
        << value.error();
  }
  // The answers are all in by now, so no command started here still needs the variable.
  unsetenv("ZQ_LAUNCHER_UPDATE_URL");
}

}  // namespace
}  // namespace launcher::testing
