// Adding query pairs to an address the way HTML forms encode them.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace launcher {

using QueryPairs = std::vector<std::pair<std::string, std::string>>;

// application/x-www-form-urlencoded: ASCII letters, digits and "*-._" stay, a space becomes
// "+", every other byte "%XX" with upper-case hex digits.
std::string form_encode(std::string_view text);

// `url` with the encoded pairs appended to its query ("?" or "&" as needed), before any
// "#fragment".
std::string with_query_pairs(std::string_view url, const QueryPairs& pairs);

}  // namespace launcher
