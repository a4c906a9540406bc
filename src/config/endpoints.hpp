// The built-in site configuration (origin and API paths), the address join that every caller
// uses, and the two environment overrides. All functions are safe on any thread.
#pragma once

#include <string>
#include <string_view>
#include <tuple>

#include "models/record.hpp"

namespace launcher {

struct LauncherEndpointPaths {
  std::string update_manifest;
  std::string auth_session;
  std::string auth_login;
  std::string auth_logout;
  std::string launcher_clients;
  std::string launcher_patches;
  std::string client_args;
  std::string one_time_key;
};

struct LauncherEndpointsConfig {
  std::string site_origin;
  LauncherEndpointPaths paths;
};

template <>
struct RecordSpec<LauncherEndpointPaths> {
  static constexpr std::string_view name = "LauncherEndpointPaths";
  static constexpr auto fields =
      std::make_tuple(field("updateManifest", &LauncherEndpointPaths::update_manifest),
                      field("authSession", &LauncherEndpointPaths::auth_session),
                      field("authLogin", &LauncherEndpointPaths::auth_login),
                      field("authLogout", &LauncherEndpointPaths::auth_logout),
                      field("launcherClients", &LauncherEndpointPaths::launcher_clients),
                      field("launcherPatches", &LauncherEndpointPaths::launcher_patches),
                      field("clientArgs", &LauncherEndpointPaths::client_args),
                      field("oneTimeKey", &LauncherEndpointPaths::one_time_key));
};

template <>
struct RecordSpec<LauncherEndpointsConfig> {
  static constexpr std::string_view name = "LauncherEndpointsConfig";
  static constexpr auto fields =
      std::make_tuple(field("siteOrigin", &LauncherEndpointsConfig::site_origin),
                      field("paths", &LauncherEndpointsConfig::paths));
};

// The built-in configuration as JSON text (two-space indentation, a line break at the end).
std::string_view builtin_endpoint_config_text();

// Reads the built-in text anew on every call. A text that does not read is a fatal fault
// ("invalid launcher endpoint config: ..."), which the built-in text never causes.
LauncherEndpointsConfig launcher_endpoints();

// `base` without its trailing "/" characters, then `path` with exactly one leading "/" added
// when it has none. Nothing is validated or encoded.
std::string absolute_url(std::string_view base, std::string_view path);
// The same join under the name the account code uses.
std::string auth_endpoint(std::string_view base, std::string_view path);

// ZQ_LAUNCHER_AUTH_BASE_URL when set to valid Unicode (even empty), else the built-in origin.
std::string auth_base_url();

// ZQ_LAUNCHER_UPDATE_URL when set to valid Unicode (even empty), else
// builtin_update_manifest_url().
std::string update_manifest_url();
// "{origin}{updateManifest}/{platform}/version.json" from the built-in configuration.
std::string builtin_update_manifest_url();

}  // namespace launcher
