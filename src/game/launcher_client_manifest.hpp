// The site's list of game client versions (payload of the client-versions answer).
#pragma once

#include <string>
#include <tuple>
#include <vector>

#include "models/record.hpp"

namespace launcher {

struct LauncherClientVersion {
  std::string key;
  std::string label;
  std::string slug;
  bool is_default = false;  // the page's preselection only
  std::vector<std::string>
      rerudu_sha256;  // accepted digests of "RErudu.exe", as the site wrote them

  bool operator==(const LauncherClientVersion&) const = default;
};

struct LauncherClientManifest {
  std::vector<LauncherClientVersion> clients;  // the site's order decides ties
};

template <>
struct RecordSpec<LauncherClientVersion> {
  static constexpr std::string_view name = "LauncherClientVersion";
  static constexpr auto fields = std::make_tuple(
      field("key", &LauncherClientVersion::key), field("label", &LauncherClientVersion::label),
      field("slug", &LauncherClientVersion::slug),
      field("default", &LauncherClientVersion::is_default),
      field("reruduSha256", &LauncherClientVersion::rerudu_sha256));
};

template <>
struct RecordSpec<LauncherClientManifest> {
  static constexpr std::string_view name = "LauncherClientManifest";
  static constexpr auto fields =
      std::make_tuple(field("clients", &LauncherClientManifest::clients));
};

}  // namespace launcher
