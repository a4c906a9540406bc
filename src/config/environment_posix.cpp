/*
 * Reads a variable with getenv and copies it out, treating invalid UTF-8 like an unset variable.
 */
#include <cstdlib>

#include "config/environment.hpp"
#include "config/utf8.hpp"

namespace launcher {

std::optional<std::string> environment_text(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || !is_valid_utf8(value)) return std::nullopt;
  return std::string(value);
}

}  // namespace launcher
