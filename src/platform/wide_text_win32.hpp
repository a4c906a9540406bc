// UTF-8 text to and from the UTF-16 text of the Windows API. Windows only.
#pragma once

#include <string>
#include <string_view>

namespace launcher {

std::wstring widen_utf8(std::string_view text);
std::string narrow_to_utf8(std::wstring_view wide);

}  // namespace launcher
