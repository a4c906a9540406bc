// Reading the updater's command line: the program's own path first, then options and values.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "lib/result.hpp"

namespace updater {

// True when any element, the first included, is exactly "--finalize".
bool is_finalize_mode(const std::vector<std::string>& args);

// The element after the first one equal to `name`, verbatim; "Missing argument {name}" or
// "Missing value for argument {name}".
launcher::Result<std::filesystem::path> arg_value(const std::vector<std::string>& args,
                                                  std::string_view name);

}  // namespace updater
