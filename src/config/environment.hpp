// Reading environment variables as UTF-8 text.
#pragma once

#include <optional>
#include <string>

namespace launcher {

// The variable's value when it is set and is valid Unicode (an empty value included);
// absent otherwise.
std::optional<std::string> environment_text(const char* name);

}  // namespace launcher
