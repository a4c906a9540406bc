/*
 * Cuts a header value at its first ';' into the name-value pair and the attributes, then walks the
 * attributes once to decide whether the cookie counts as deleted. The pieces cut along the way are
 * views into the caller's text; only the name and value are copied, into the result. The two byte
 * checks differ: the header check admits tabs and refuses bytes above 126, while the cookie text
 * check refuses tabs and admits bytes from 128 up.
 */
#include "state/set_cookie.hpp"

#include <algorithm>
#include <optional>

namespace launcher {

namespace {

std::string_view trim_blanks(std::string_view text) {
  auto blank = [](char c) { return c == ' ' || c == '\t'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return text;
}

bool equals_ignoring_case(std::string_view a, std::string_view b) {
  auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                            [&](char x, char y) { return lower(x) == lower(y); });
}

bool all_digits(std::string_view text) {
  return !text.empty() &&
         std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Whether a Max-Age value expires the cookie at once; nothing when the value is not a number
// (an optional minus sign and decimal digits), which leaves the attribute ignored.
std::optional<bool> max_age_expires_now(std::string_view value) {
  bool negative = value.starts_with('-');
  std::string_view digits = negative ? value.substr(1) : value;
  if (!all_digits(digits)) return std::nullopt;
  // Looking for a non-zero digit instead of converting means that a value of any length cannot
  // overflow.
  bool zero = digits.find_first_not_of('0') == std::string_view::npos;
  return negative || zero;
}

}  // namespace

bool is_visible_ascii_header_value(std::string_view value) {
  return std::all_of(value.begin(), value.end(), [](char c) {
    auto byte = static_cast<unsigned char>(c);
    return byte == '\t' || (byte >= 32 && byte <= 126);
  });
}

bool is_safe_cookie_text(std::string_view text) {
  return std::none_of(text.begin(), text.end(), [](char c) {
    // Where char is signed, a byte such as 0xC3 would be negative and count as below 32 without
    // this cast.
    auto byte = static_cast<unsigned char>(c);
    return byte < 32 || byte == 127;
  });
}

Result<SetCookie> parse_set_cookie(std::string_view header_value) {
  std::string_view pair = header_value.substr(0, header_value.find(';'));
  // The size test matters when there is no ';': starting one past the end would make substr throw.
  std::string_view attributes =
      pair.size() < header_value.size() ? header_value.substr(pair.size() + 1) : std::string_view();
  // The first '=' splits the pair, so "a=1=2" gives the value "1=2".
  std::size_t equals = pair.find('=');
  if (equals == std::string_view::npos) return fail("the name-value pair has no '='");
  SetCookie cookie{std::string(trim_blanks(pair.substr(0, equals))),
                   std::string(trim_blanks(pair.substr(equals + 1))), false};
  if (cookie.name.empty()) return fail("the cookie name is empty");
  if (!is_safe_cookie_text(cookie.name) || !is_safe_cookie_text(cookie.value)) {
    return fail("the cookie name or value holds a control character");
  }

  // The last valid Max-Age decides; invalid ones are dropped as if absent.
  std::optional<bool> expires_now;
  while (!attributes.empty()) {
    std::string_view attribute = attributes.substr(0, attributes.find(';'));
    // The last attribute has no ';' after it, so the extra one is capped at what is left.
    attributes.remove_prefix(std::min(attributes.size(), attribute.size() + 1));
    std::size_t split = attribute.find('=');
    std::string_view name = trim_blanks(attribute.substr(0, split));
    std::string_view value = split == std::string_view::npos
                                 ? std::string_view()
                                 : trim_blanks(attribute.substr(split + 1));
    if (!equals_ignoring_case(name, "Max-Age")) continue;
    if (auto decided = max_age_expires_now(value)) expires_now = decided;
  }
  cookie.deleted = cookie.value.empty() || expires_now.value_or(false);
  return cookie;
}

}  // namespace launcher
