#include "lower_case.hpp"

#include <unicode/bytestream.h>
#include <unicode/casemap.h>

#include <cstdint>
#include <limits>
#include <new>
#include <stdexcept>

namespace kxfile {

std::string lower_case(std::string_view text) {
  if (text.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()))
    throw std::length_error("text too long to lower-case");
  std::string lowered;
  icu::StringByteSink<std::string> sink(&lowered, static_cast<std::int32_t>(text.size()));
  UErrorCode status = U_ZERO_ERROR;
  // The root locale: no Turkish dotless i or other language rules.
  icu::CaseMap::utf8ToLower("", 0,
                            icu::StringPiece(text.data(), static_cast<std::int32_t>(text.size())),
                            sink, nullptr, status);
  // With valid arguments, running out of memory is the only failure left.
  if (U_FAILURE(status)) throw std::bad_alloc();
  return lowered;
}

}  // namespace kxfile
