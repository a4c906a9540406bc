// Trimming of Unicode white space (the White_Space property) from UTF-8 text.
#pragma once

#include <string_view>

namespace launcher {

// The text without leading and trailing Unicode white space. Invalid UTF-8 is kept as it is.
std::string_view trim_unicode_whitespace(std::string_view text);

}  // namespace launcher
