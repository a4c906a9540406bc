/*
 * Converts strictly between UTF-8 text and UTF-16 little-endian bytes through ICU. Each direction
 * sizes its buffer for the worst case, makes one ICU call and then uses only the length that ICU
 * reports. Bytes are split and joined by shifts, so the byte order of the host does not matter.
 */
#include "platform/utf16le.hpp"

#include <unicode/ustring.h>
#include <unicode/utypes.h>

#include <climits>

namespace launcher {

namespace {

std::string icu_text(UErrorCode code) { return u_errorName(code); }

}  // namespace

Result<std::vector<std::uint8_t>> utf8_to_utf16le(std::string_view text) {
  if (text.size() > INT32_MAX) return fail("text too long for UTF-16 conversion");
  std::u16string units(text.size(), u'\0');  // never more units than bytes
  int32_t length = 0;
  UErrorCode status = U_ZERO_ERROR;
  u_strFromUTF8(units.data(), static_cast<int32_t>(units.size()), &length, text.data(),
                static_cast<int32_t>(text.size()), &status);
  // Warnings pass this test. ICU sets one when the units fill the buffer and leave no room for a
  // terminator, as "abc" does with 3 units in 3 slots.
  if (U_FAILURE(status)) return fail("text is not valid UTF-8 (" + icu_text(status) + ")");
  std::vector<std::uint8_t> bytes;
  bytes.reserve(static_cast<std::size_t>(length) * 2);
  for (int32_t i = 0; i < length; ++i) {
    // Low byte first: U+20AC becomes AC 20.
    bytes.push_back(static_cast<std::uint8_t>(units[i] & 0xFF));
    bytes.push_back(static_cast<std::uint8_t>(units[i] >> 8));
  }
  return bytes;
}

Result<std::string> utf16le_to_utf8(const std::vector<std::uint8_t>& bytes) {
  if (bytes.size() % 2 != 0) return fail("stored secret has an odd number of bytes");
  // Keeps three bytes per unit within int32_t for the casts below.
  if (bytes.size() / 2 > INT32_MAX / 3) return fail("stored secret is too long");
  std::u16string units;
  units.reserve(bytes.size() / 2);
  for (std::size_t i = 0; i < bytes.size(); i += 2) {
    units.push_back(static_cast<char16_t>(bytes[i] | (bytes[i + 1] << 8)));
  }
  std::string text(units.size() * 3, '\0');  // at most three bytes per unit
  int32_t length = 0;
  UErrorCode status = U_ZERO_ERROR;
  u_strToUTF8(text.data(), static_cast<int32_t>(text.size()), &length, units.data(),
              static_cast<int32_t>(units.size()), &status);
  if (U_FAILURE(status)) {
    return fail("stored secret is not valid UTF-16 (" + icu_text(status) + ")");
  }
  // Cuts the unused tail: a single "A" reserves 3 bytes and keeps 1.
  text.resize(static_cast<std::size_t>(length));
  return text;
}

}  // namespace launcher
