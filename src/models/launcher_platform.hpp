// The answer of launcher_platform.
#pragma once

#include <string>
#include <tuple>

#include "models/record.hpp"

namespace launcher {

struct LauncherPlatform {
  std::string os;  // lower case: "windows" or "linux"
};

template <>
struct RecordSpec<LauncherPlatform> {
  static constexpr std::string_view name = "LauncherPlatform";
  static constexpr auto fields = std::make_tuple(field("os", &LauncherPlatform::os));
};

}  // namespace launcher
