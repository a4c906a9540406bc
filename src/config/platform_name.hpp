// The name of the operating system the launcher is built for.
#pragma once

#include <string_view>

namespace launcher {

// "windows" or "linux", lower case: the update manifest's platform folder and the answer of
// the platform query.
std::string_view launcher_platform_name();

}  // namespace launcher
