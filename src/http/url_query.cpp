/*
 * Encodes names and values byte by byte and splices them into an address between its query and its
 * fragment.
 */
#include "http/url_query.hpp"

namespace launcher {

std::string form_encode(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string encoded;
  for (char c : text) {
    // Unsigned, so that bytes from 0x80 up shift to a valid table index: 0xC3 becomes "%C3".
    auto byte = static_cast<unsigned char>(c);
    bool kept = (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') ||
                (byte >= '0' && byte <= '9') || byte == '*' || byte == '-' || byte == '.' ||
                byte == '_';
    if (kept) {
      encoded += c;
    } else if (byte == ' ') {
      encoded += '+';
    } else {
      encoded += '%';
      encoded += kHex[byte >> 4];
      encoded += kHex[byte & 0x0F];
    }
  }
  return encoded;
}

std::string with_query_pairs(std::string_view url, const QueryPairs& pairs) {
  // Stays empty when there is no '#', so appending it at the end changes nothing.
  std::string_view fragment;
  if (auto hash = url.find('#'); hash != std::string_view::npos) {
    fragment = url.substr(hash);
    url = url.substr(0, hash);
  }
  std::string result(url);
  auto question = url.find('?');
  // An existing non-empty query gets "&"; an empty one ("...?") needs no separator.
  bool need_separator = question == std::string_view::npos || question + 1 < url.size();
  for (const auto& [name, value] : pairs) {
    if (need_separator) result += question == std::string_view::npos ? '?' : '&';
    question = 0;  // from here on the address has a non-empty query
    need_separator = true;
    result += form_encode(name);
    result += '=';
    result += form_encode(value);
  }
  result += fragment;
  return result;
}

}  // namespace launcher
