// The account requests carry the player's session. A redirect that leaves the site's origin ends
// them: neither the other origin's answer nor a cookie of it or of the redirecting answer is
// kept, and a hop that would return to the site never happens.
#include <gtest/gtest.h>

#include <functional>
#include <nlohmann/json.hpp>

#include "auth/account_commands.hpp"
#include "game/launch_game.hpp"
#include "support/session_fixture.hpp"
#include "test_site.hpp"

namespace launcher::testing {
namespace {

using Cookies = std::map<std::string, std::string>;
using test_site::Fault;

template <class T>
std::string outcome(const Result<T>& result) {
  return result ? "<ok>" : result.error();
}

std::string envelope_around(const std::string& data) {
  return R"({"status":200,"message":"OK","data":)" + data + "}";
}

// A redirect that sets a cookie of its own on the way.
Fault redirect_to(std::string location) {
  Fault fault;
  fault.status = 307;
  fault.body = "moved";
  fault.content_type = "text/plain";
  fault.location = std::move(location);
  fault.headers = {{"Set-Cookie", "gh_redirect=1; Path=/"}};
  return fault;
}

// An answer the command would take, with the session cookie a planter wants the player to use.
Fault planted_answer(std::string body) {
  Fault fault;
  fault.status = 200;
  fault.body = std::move(body);
  fault.headers = {{"Set-Cookie", "gh_session=PLANTED; Path=/"}};
  return fault;
}

struct AccountRequest {
  const char* name;
  std::string path;
  std::string unreached;       // the command's text for a request that got no answer
  std::string foreign_answer;  // a body that the command would use
  std::function<std::string(LauncherState&)> command;
};

const AccountRequest kAccountRequests[] = {
    {"session", "/api/auth/session", "Failed to load auth session: ",
     envelope_around(R"({"user":{"username":"intruder","provider":"x"},"logout_url":"/l",)"
                     R"("registration_type":"open"})"),
     [](LauncherState& state) { return outcome(auth_session(state)); }},
    {"one-time key", "/api/auth/one-time-key", "Failed to reach one-time-key endpoint: ",
     envelope_around(R"({"one_time_key":"planted","created_at":"c","expires_at":"e"})"),
     [](LauncherState& state) { return outcome(fetch_one_time_key(state)); }},
    {"client arguments", "/api/auth/client-args",
     "Failed to load client args: ", envelope_around(R"(["-planted"])"),
     [](LauncherState& state) { return outcome(fetch_client_args(state)); }},
    {"sign-in", "/api/auth/login", "Failed to reach login endpoint: ",
     envelope_around(R"({"username":"intruder","provider":"x"})"),
     [](LauncherState& state) { return outcome(login(state, "demo", "demo-pass")); }},
    {"sign-out", "/api/auth/logout", "Failed to reach logout endpoint: ", envelope_around("null"),
     [](LauncherState& state) { return outcome(logout(state)); }},
};

class AccountOrigin : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(site_.start());
    ASSERT_TRUE(other_.start());
  }

  // The paths that reached `site` from its `from`-th recorded request on.
  static std::vector<std::string> paths_since(const test_site::TestSite& site, std::size_t from) {
    std::vector<std::string> paths;
    const auto requests = site.requests();
    for (std::size_t i = from; i < requests.size(); ++i) paths.push_back(requests[i].path);
    return paths;
  }

  // The Cookie header that the shared client's jar adds to a request of its own to the site.
  std::string jar_cookie(const LauncherState& state) {
    auto sent = state.http_client.send({"GET", site_.base_url() + "/test/echo", {}, ""});
    EXPECT_TRUE(sent) << sent.error();
    if (!sent) return "";
    const auto echo = nlohmann::json::parse(sent->body);
    for (const auto& pair : echo["headers"]) {
      if (pair[0] == "Cookie") return pair[1];
    }
    return "<none>";
  }

  TempFolder data_;
  test_site::TestSite site_{data_.path()};
  test_site::TestSite other_{data_.path()};  // another origin: another port
};

TEST_F(AccountOrigin, ARedirectToAnotherOriginEndsEveryAccountRequest) {
  // The other origin answers itself, or sends the request back to a path of the site it chose.
  const std::string bounce = other_.base_url() + "/test/redirect?code=307&to=" + site_.base_url() +
                             "/test/echo&cookie=gh_session%3DPLANTED";
  for (const AccountRequest& request : kAccountRequests) {
    for (const bool answers_itself : {true, false}) {
      const std::string target = answers_itself ? other_.base_url() + request.path : bounce;
      const std::string row =
          std::string(request.name) + (answers_itself ? ", answered there" : ", sent back");
      site_.clear_faults();
      other_.clear_faults();
      site_.set_fault(request.path, redirect_to(target));
      other_.set_fault(request.path, planted_answer(request.foreign_answer));
      const std::size_t site_before = site_.requests().size();
      const std::size_t other_before = other_.requests().size();
      SessionFixture session;
      auto state = session.state(site_.base_url(), std::nullopt, {{"gh_session", "s-own"}});

      EXPECT_EQ(request.command(*state), request.unreached + "error following redirect for url (" +
                                             site_.base_url() + request.path +
                                             "): the site redirected to another origin (" + target +
                                             "), where this request is not sent")
          << row;
      EXPECT_EQ(paths_since(other_, other_before), std::vector<std::string>{}) << row;
      EXPECT_EQ(paths_since(site_, site_before), std::vector<std::string>{request.path}) << row;
      EXPECT_EQ(state->cookies.lock()->cookies, (Cookies{{"gh_session", "s-own"}})) << row;
      EXPECT_EQ(session.stored_record(), std::nullopt) << row;
      EXPECT_EQ(jar_cookie(*state), "<none>") << row;
    }
  }
}

}  // namespace
}  // namespace launcher::testing
