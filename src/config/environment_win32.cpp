/*
 * Fetches the variable as UTF-16 and converts it to UTF-8, measuring the size before each of the
 * two copies.
 */
#include <windows.h>

#include <vector>

#include "config/environment.hpp"

namespace launcher {

std::optional<std::string> environment_text(const char* name) {
  // Widens each char by itself without decoding, so names must be plain ASCII.
  std::wstring wide_name(name, name + std::char_traits<char>::length(name));
  DWORD length = GetEnvironmentVariableW(wide_name.c_str(), nullptr, 0);
  if (length == 0) {
    if (GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
    return std::string();  // set but empty
  }
  // The first length counts the terminating null and the second does not: "abc" gives 4, then 3.
  std::vector<wchar_t> value(length);
  length = GetEnvironmentVariableW(wide_name.c_str(), value.data(), length);
  if (length == 0) return std::string();
  // WC_ERR_INVALID_CHARS rejects unpaired surrogates: such a value is not valid Unicode.
  int bytes = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, value.data(),
                                  static_cast<int>(length), nullptr, 0, nullptr, nullptr);
  if (bytes <= 0) return std::nullopt;
  std::string text(static_cast<std::size_t>(bytes), '\0');
  WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, value.data(), static_cast<int>(length),
                      text.data(), bytes, nullptr, nullptr);
  return text;
}

}  // namespace launcher
