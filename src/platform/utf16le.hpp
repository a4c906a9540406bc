// UTF-8 text to UTF-16 little-endian bytes and back, strictly: ill-formed input is an error,
// never replaced.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "lib/result.hpp"

namespace launcher {

Result<std::vector<std::uint8_t>> utf8_to_utf16le(std::string_view text);
// Fails on an odd number of bytes and on unpaired surrogates.
Result<std::string> utf16le_to_utf8(const std::vector<std::uint8_t>& bytes);

}  // namespace launcher
