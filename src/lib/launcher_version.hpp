// The version this launcher reports and compares with the site's update manifest: the build's
// LAUNCHER_VERSION (CMake cache), a semantic version.
#pragma once

#include <string_view>

namespace launcher {

std::string_view launcher_version();

}  // namespace launcher
