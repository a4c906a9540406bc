/*
 * Converts strictly between UTF-8 text and UTF-16 little-endian bytes with the Windows converters.
 * Each direction calls the converter twice, first without an output buffer to learn the length,
 * then to fill a buffer of that size. Empty input returns early both ways, because the converters
 * treat a zero input length as an error.
 */
#include <windows.h>

#include <climits>

#include "platform/utf16le.hpp"

namespace launcher {

// The system's converters with their strict flags: ill-formed input fails instead of turning
// into replacement characters.
Result<std::vector<std::uint8_t>> utf8_to_utf16le(std::string_view text) {
  if (text.empty()) return std::vector<std::uint8_t>();
  if (text.size() > INT_MAX) return fail("text too long for UTF-16 conversion");
  const int size = static_cast<int>(text.size());
  const int length =
      MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), size, nullptr, 0);
  // Zero is how the converter reports failure; it cannot mean an empty result, since empty text
  // has already returned.
  if (length <= 0) return fail("text is not valid UTF-8");
  std::wstring units(static_cast<std::size_t>(length), L'\0');
  MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), size, units.data(), length);
  std::vector<std::uint8_t> bytes;
  bytes.reserve(units.size() * 2);
  for (wchar_t unit : units) {
    // Low byte first: U+20AC becomes AC 20.
    bytes.push_back(static_cast<std::uint8_t>(unit & 0xFF));
    bytes.push_back(static_cast<std::uint8_t>(unit >> 8));
  }
  return bytes;
}

Result<std::string> utf16le_to_utf8(const std::vector<std::uint8_t>& bytes) {
  if (bytes.size() % 2 != 0) return fail("stored secret has an odd number of bytes");
  if (bytes.empty()) return std::string();
  // A unit takes at most three UTF-8 bytes, so this keeps the measured length within int.
  if (bytes.size() / 2 > INT_MAX / 3) return fail("stored secret is too long");
  std::wstring units;
  units.reserve(bytes.size() / 2);
  for (std::size_t i = 0; i < bytes.size(); i += 2) {
    // The second byte is the high one: 3D D8 becomes the unit D83D.
    units.push_back(static_cast<wchar_t>(bytes[i] | (bytes[i + 1] << 8)));
  }
  const int count = static_cast<int>(units.size());
  const int length = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, units.data(), count,
                                         nullptr, 0, nullptr, nullptr);
  if (length <= 0) return fail("stored secret is not valid UTF-16");
  std::string text(static_cast<std::size_t>(length), '\0');
  WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, units.data(), count, text.data(), length,
                      nullptr, nullptr);
  return text;
}

}  // namespace launcher
