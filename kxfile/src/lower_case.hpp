// Full Unicode default lower-casing (locale-independent, final sigma
// included) of UTF-8 text, shared by the pack number and the name codec.
#pragma once

#include <string>
#include <string_view>

namespace kxfile {

// Ill-formed UTF-8 sequences pass through unchanged. Throws std::length_error
// for text of 2 GiB or more, which the case mapper cannot take.
std::string lower_case(std::string_view text);

}  // namespace kxfile
