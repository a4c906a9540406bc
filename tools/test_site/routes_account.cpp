// Sign-in, sign-out, session, one-time key and client arguments, with real cookie sessions.
// One demo account: user name "demo", password "demo-pass". Sessions live in memory for the
// life of the site; the session cookie is "gh_session", and every sign-in answer (also a
// refused one) sets a fresh "gh_csrf" cookie, as many sites do.
#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "site_routes.hpp"

namespace launcher::test_site {

namespace {

constexpr const char* kDemoUser = "demo";
constexpr const char* kDemoPassword = "demo-pass";

const std::string kDemoUserJson =
    R"({"username":"demo","email":"demo@example.org","playpoints":120,"provider":"local"})";

class Sessions {
 public:
  std::string open() {
    std::lock_guard lock(mutex_);
    std::string id = "s" + std::to_string(++counter_);
    live_[id] = kDemoUser;
    return id;
  }
  void close(const std::string& id) {
    std::lock_guard lock(mutex_);
    live_.erase(id);
  }
  bool known(const std::string& id) const {
    std::lock_guard lock(mutex_);
    return live_.contains(id);
  }
  std::string next_token(const char* prefix) {
    std::lock_guard lock(mutex_);
    return prefix + std::to_string(++counter_);
  }
  // A new one-time key, remembered so that a test can match what the game was started with.
  std::string issue_key() {
    std::lock_guard lock(mutex_);
    keys_.push_back("otk-" + std::to_string(++counter_));
    return keys_.back();
  }
  std::vector<std::string> issued_keys() const {
    std::lock_guard lock(mutex_);
    return keys_;
  }

 private:
  mutable std::mutex mutex_;
  std::map<std::string, std::string> live_;
  std::vector<std::string> keys_;
  unsigned counter_ = 0;
};

// The value of cookie `name` in the request's Cookie header, if any.
std::optional<std::string> request_cookie(const httplib::Request& req, std::string_view name) {
  std::string header = req.get_header_value("Cookie");
  std::string_view rest = header;
  while (!rest.empty()) {
    std::string_view pair = rest.substr(0, rest.find(';'));
    rest.remove_prefix(std::min(rest.size(), pair.size() + 1));
    while (pair.starts_with(' ')) pair.remove_prefix(1);
    if (pair.starts_with(name) && pair.substr(name.size()).starts_with('=')) {
      return std::string(pair.substr(name.size() + 1));
    }
  }
  return std::nullopt;
}

bool signed_in(const Sessions& sessions, const httplib::Request& req) {
  auto id = request_cookie(req, "gh_session");
  return id && sessions.known(*id);
}

}  // namespace

void install_account_routes(SiteRoutes& routes) {
  auto sessions = std::make_shared<Sessions>();

  routes.post("/api/auth/login", [sessions](const httplib::Request& req, httplib::Response& res) {
    res.set_header("Set-Cookie", "gh_csrf=" + sessions->next_token("t") + "; Path=/; SameSite=Lax");
    auto body = nlohmann::json::parse(req.body, nullptr, false);
    if (!body.is_object() || !body.contains("username") || !body.contains("password")) {
      return answer_envelope(res, 400, "username and password are required.");
    }
    if (body["username"] != kDemoUser || body["password"] != kDemoPassword) {
      return answer_envelope(res, 401, "Invalid username or password.");
    }
    res.set_header("Set-Cookie", "gh_session=" + sessions->open() + "; Path=/; HttpOnly");
    answer_envelope(res, 200, "Signed in.", kDemoUserJson);
  });

  routes.post("/api/auth/logout", [sessions](const httplib::Request& req, httplib::Response& res) {
    if (auto id = request_cookie(req, "gh_session")) sessions->close(*id);
    res.set_header("Set-Cookie", "gh_session=; Max-Age=0; Path=/");
    answer_envelope(res, 200, "Signed out.");
  });

  routes.get("/api/auth/session", [sessions](const httplib::Request& req, httplib::Response& res) {
    std::string user = signed_in(*sessions, req) ? kDemoUserJson : "null";
    answer_envelope(
        res, 200, "OK",
        R"({"user":)" + user + R"(,"logout_url":"/logout","registration_type":"open"})");
  });

  routes.post("/api/auth/one-time-key",
              [sessions](const httplib::Request& req, httplib::Response& res) {
                if (!signed_in(*sessions, req)) {
                  return answer_envelope(res, 401, "Sign in to get a launch key.");
                }
                nlohmann::json key{{"one_time_key", sessions->issue_key()},
                                   {"created_at", "2026-01-01T00:00:00Z"},
                                   {"expires_at", "2026-01-01T00:05:00Z"}};
                answer_envelope(res, 200, "OK", key.dump());
              });

  // Diagnostic: every one-time key issued so far, oldest first, as a JSON array.
  routes.get("/test/one-time-keys", [sessions](const httplib::Request&, httplib::Response& res) {
    res.set_content(nlohmann::json(sessions->issued_keys()).dump(), "application/json");
  });

  // The arguments come from "client-args.json" of the data folder (a JSON array of texts),
  // and default to one language argument.
  routes.get("/api/auth/client-args",
             [sessions, &routes](const httplib::Request& req, httplib::Response& res) {
               if (!signed_in(*sessions, req)) {
                 // A session cookie the site no longer knows is expired on the way.
                 if (request_cookie(req, "gh_session")) {
                   res.set_header("Set-Cookie", "gh_session=; Max-Age=0; Path=/");
                 }
                 return answer_envelope(res, 401, "Sign in to start the game.");
               }
               auto args = read_data_file(routes.data_dir() / "client-args.json");
               answer_envelope(res, 200, "OK", args.value_or(R"(["-lang:en"])"));
             });
}

}  // namespace launcher::test_site
