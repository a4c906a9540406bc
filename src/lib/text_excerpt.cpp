#include "lib/text_excerpt.hpp"

namespace launcher {

namespace {

constexpr std::string_view kCutMarker = "\xE2\x80\xA6";  // U+2026, "…"

bool is_continuation_byte(char byte) { return (static_cast<unsigned char>(byte) & 0xC0) == 0x80; }

}  // namespace

std::string excerpt(std::string_view text, std::size_t max_bytes) {
  if (text.size() <= max_bytes) return std::string(text);
  std::size_t cut = max_bytes;
  // A sequence is at most four bytes long: three steps back at most reach its first byte.
  for (int step = 0; step < 3 && is_continuation_byte(text[cut]); ++step) --cut;
  std::string kept(text.substr(0, cut));
  kept += kCutMarker;
  return kept;
}

}  // namespace launcher
