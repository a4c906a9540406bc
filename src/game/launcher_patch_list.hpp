// The site's patch list for one server and local patch level (payload of the patch-list answer).
#pragma once

#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

#include "models/launcher_patch_file.hpp"
#include "models/record.hpp"

namespace launcher {

struct LauncherPatchList {
  std::string server_slug;
  std::uint32_t current_version = 0;     // the site's figure; the local record's level is reported
  std::uint32_t target_version = 0;      // the level the files lead to
  std::vector<LauncherPatchFile> files;  // empty: no patch available
};

template <>
struct RecordSpec<LauncherPatchList> {
  static constexpr std::string_view name = "LauncherPatchList";
  static constexpr auto fields =
      std::make_tuple(field("serverSlug", &LauncherPatchList::server_slug),
                      field("currentVersion", &LauncherPatchList::current_version),
                      field("targetVersion", &LauncherPatchList::target_version),
                      field("files", &LauncherPatchList::files));
};

}  // namespace launcher
