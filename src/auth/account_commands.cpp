/*
 * Each command here builds a request from the base URL and the stored cookies, sends it with the
 * state's HTTP client and turns the answer into a record for the page or an error text. Login and
 * the one-time key leave the reading to read_site_answer and hand it the cookie capture as a step,
 * while logout and the session query go through head, status and body themselves. The commands
 * share nothing but LauncherState: cookies that one answer leaves there feed the header of the
 * next request.
 */
#include "auth/account_commands.hpp"

#include "config/site_api.hpp"
#include "lib/text_excerpt.hpp"
#include "lib/unicode_trim.hpp"
#include "models/site_answer.hpp"
#include "state/session_cookies.hpp"

namespace launcher {

namespace {

// The returned step holds `state` by reference, so it must not outlive the state it was made from.
SiteHeadStep capture_cookies(LauncherState& state) {
  return
      [&state](const HttpResponseHead& head) { return persist_cookies_from_response(state, head); };
}

}  // namespace

Result<LauncherLoginResult> login(LauncherState& state, const std::string& username,
                                  const std::string& password) {
  // The name goes out trimmed and the password as typed; a password of nothing but whitespace
  // counts as missing, and no request is sent.
  std::string_view trimmed_name = trim_unicode_whitespace(username);
  if (trimmed_name.empty() || trim_unicode_whitespace(password).empty()) {
    return fail("Username and password are required.");
  }
  HttpRequest request =
      login_request(state.base_url, trimmed_name, password, auth_cookie_header(state));
  auto user = read_site_answer<RemoteAuthUser>(state.http_client.send(request), kLoginAnswerTexts,
                                               capture_cookies(state),
                                               [&] { return persist_login_name(state, username); });
  if (!user) return std::move(user).take_error();
  // Without a user name in the answer the typed one stands in, trimmed: " ann " is shown as "ann".
  return LauncherLoginResult{user->username.value_or(std::string(trimmed_name))};
}

Result<void> logout(LauncherState& state) {
  // The answer's body is never read: the head says all that counts.
  auto sent = state.http_client.send(logout_request(state.base_url, auth_cookie_header(state)),
                                     {BodyReading::never, 0});
  // Returning before the clearing below keeps the stored session when no answer came, so the
  // player can try again.
  if (!sent) return fail("Failed to reach logout endpoint: " + sent.error());
  // The answer's Set-Cookie headers are not taken: the session ends here whatever they say.
  LAUNCHER_TRY(clear_persisted_cookies(state));
  // Checked only after the clearing: on a 500 the page gets an error although the session here is
  // already gone.
  if (!sent->head.success()) {
    return fail("Logout request failed with status " + status_with_reason(sent->head.status));
  }
  return {};
}

Result<LauncherAuthSession> auth_session(LauncherState& state) {
  // Must be read before the answer's cookies are stored below, which could change the result; it
  // tells an ended session from a player who was not signed in.
  const bool had_cookies = has_auth_cookies(state);
  auto sent = state.http_client.send(session_request(state.base_url, auth_cookie_header(state)),
                                     {BodyReading::on_success, kMaxAnswerBytes});
  if (!sent) return fail("Failed to load auth session: " + sent.error());
  LAUNCHER_TRY(persist_cookies_from_response(state, sent->head));
  if (!sent->head.success()) {
    return fail("Auth session request failed with status " + status_with_reason(sent->head.status));
  }
  auto envelope = read_envelope<RemoteAuthSession>(*sent);
  if (!envelope) return fail("Failed to parse auth session response: " + envelope.error());
  if (!envelope->data)
    return fail("Auth session response missing data: " + excerpt(envelope->message));

  bool expired = false;
  // No user despite cookies sent means the session has ended. No user and no cookies is plain
  // signed out, with `expired` left false.
  if (!envelope->data->user && had_cookies) {
    LAUNCHER_TRY(clear_persisted_cookies(state));
    expired = true;
  }
  auto login_name = persisted_login_name(state);
  auto launcher_error = current_launcher_error(state);
  return map_auth_session(*envelope->data, login_name, launcher_error, expired);
}

Result<LauncherOneTimeKey> fetch_one_time_key(LauncherState& state) {
  HttpRequest request = one_time_key_request(state.base_url, auth_cookie_header(state));
  auto key = read_site_answer<RemoteOneTimeKey>(state.http_client.send(request),
                                                kOneTimeKeyAnswerTexts, capture_cookies(state));
  if (!key) return std::move(key).take_error();
  return LauncherOneTimeKey{std::move(key->one_time_key), std::move(key->created_at),
                            std::move(key->expires_at)};
}

LauncherAuthSession map_auth_session(const RemoteAuthSession& session,
                                     const std::optional<std::string>& login_name,
                                     const std::optional<std::string>& launcher_error,
                                     bool session_expired) {
  // Filled by position, so the order must follow the struct's fields; logout_url and
  // registration_type are both strings, and swapping them would still compile.
  LauncherAuthSession answer{std::nullopt, session.logout_url, session.registration_type,
                             launcher_error, session_expired};
  if (session.user) {
    const RemoteAuthUser& user = *session.user;
    // Only presence is tested, so even an empty stored name wins over the site's; with neither,
    // the user name stays absent.
    answer.user = LauncherAuthUser{login_name ? login_name : user.username, user.email,
                                   user.playpoints, user.provider};
  }
  return answer;
}

}  // namespace launcher
