// One Set-Cookie header value read by the rules of RFC 6265, section 5.2, reduced to what the
// session store keeps: the name, the value, and whether the cookie is deleted. Pure; any thread.
#pragma once

#include <string>
#include <string_view>

#include "lib/result.hpp"

namespace launcher {

struct SetCookie {
  std::string name;
  std::string value;
  // An empty value, or a valid Max-Age of zero or less. Expires is never looked at.
  bool deleted = false;
};

// True when every byte is a horizontal tab or lies in 32 to 126.
bool is_visible_ascii_header_value(std::string_view value);

// True when a cookie name or value may go into a Cookie header: no control byte (below 32, or
// 127), which could end the header line or add one of its own.
bool is_safe_cookie_text(std::string_view text);

// Name and value are trimmed of blanks and tabs; no percent-decoding, quotation marks stay.
// Fails when the name-value pair has no "=", the name is empty, or the name or value holds a
// control byte.
Result<SetCookie> parse_set_cookie(std::string_view header_value);

}  // namespace launcher
