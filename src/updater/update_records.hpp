// The update manifest as the site serves it (a bare object, no envelope) and the answer of
// check_self_update.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <tuple>

#include "models/record.hpp"

namespace launcher {

struct UpdateManifest {
  std::string version;  // semantic version of the published launcher
  std::string url;      // the update package (ZIP)
  std::string sha256;   // of the package, hex as the site wrote it
  std::optional<std::string> notes;
};

template <>
struct RecordSpec<UpdateManifest> {
  static constexpr std::string_view name = "UpdateManifest";
  static constexpr auto fields = std::make_tuple(
      field("version", &UpdateManifest::version), field("url", &UpdateManifest::url),
      field("sha256", &UpdateManifest::sha256), field("notes", &UpdateManifest::notes));
};

struct UpdateStatus {
  std::string current_version;
  std::string latest_version;
  bool update_available = false;
  std::optional<std::string> download_url;
  std::optional<std::string> notes;
  std::string manifest_url;
};

template <>
struct RecordSpec<UpdateStatus> {
  static constexpr std::string_view name = "UpdateStatus";
  static constexpr auto fields = std::make_tuple(
      field("currentVersion", &UpdateStatus::current_version),
      field("latestVersion", &UpdateStatus::latest_version),
      field("updateAvailable", &UpdateStatus::update_available),
      field("downloadUrl", &UpdateStatus::download_url), field("notes", &UpdateStatus::notes),
      field("manifestUrl", &UpdateStatus::manifest_url));
};

}  // namespace launcher
