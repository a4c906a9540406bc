#include "state/session_cookies.hpp"

#include "game/unicode_trim.hpp"
#include "state/set_cookie.hpp"

namespace launcher {

namespace {

// The HTTP component's complaint about a header value outside visible ASCII.
constexpr const char* kNotVisibleAsciiText =
    "header value contains a byte that is not visible ASCII";

// Applies one parsed cookie to the map; answers whether the map changed.
bool apply_cookie(std::map<std::string, std::string>& cookies, SetCookie cookie) {
  if (cookie.deleted) return cookies.erase(cookie.name) > 0;
  auto [slot, inserted] = cookies.try_emplace(cookie.name, cookie.value);
  if (inserted) return true;
  if (slot->second == cookie.value) return false;
  slot->second = std::move(cookie.value);
  return true;
}

// Saves the store and, only when that succeeded, empties the launcher error slot. Call with the
// cookies lock held.
Result<void> save_and_clear_error(LauncherState& state, const PersistedCookies& store) {
  LAUNCHER_TRY(store.save());
  clear_launcher_error(state);
  return {};
}

}  // namespace

Result<void> persist_cookies_from_response(LauncherState& state, const HttpResponseHead& head) {
  auto store = state.cookies.lock();
  bool changed = false;
  for (const std::string& value : head.header_values("Set-Cookie")) {
    if (!is_visible_ascii_header_value(value)) {
      return fail(std::string("Invalid Set-Cookie header: ") + kNotVisibleAsciiText);
    }
    auto cookie = parse_set_cookie(value);
    if (!cookie) return fail("Failed to parse Set-Cookie header: " + cookie.error());
    // The parser has trimmed the name already, and a visible-ASCII name holds no other white
    // space, so a parsed name is never blank.
    changed = apply_cookie(store->cookies, std::move(*cookie)) || changed;
  }
  if (!changed) return {};
  return save_and_clear_error(state, *store);
}

std::string auth_cookie_header(LauncherState& state) {
  auto store = state.cookies.lock();
  std::string header;
  for (const auto& [name, value] : store->cookies) {
    if (!header.empty()) header += "; ";
    header += name + "=" + value;
  }
  return header;
}

Result<void> persist_login_name(LauncherState& state, std::string_view login_name) {
  std::string_view trimmed = trim_unicode_whitespace(login_name);
  if (trimmed.empty()) return fail("Login name is required for launcher session storage.");
  auto store = state.cookies.lock();
  if (store->login_name != trimmed) {
    store->login_name = std::string(trimmed);
    LAUNCHER_TRY(store->save());
  }
  clear_launcher_error(state);
  return {};
}

Result<void> clear_persisted_cookies(LauncherState& state) {
  auto store = state.cookies.lock();
  store->cookies.clear();
  store->login_name.reset();
  return save_and_clear_error(state, *store);
}

bool has_auth_cookies(LauncherState& state) { return !state.cookies.lock()->cookies.empty(); }

std::optional<std::string> persisted_login_name(LauncherState& state) {
  return state.cookies.lock()->login_name;
}

}  // namespace launcher
