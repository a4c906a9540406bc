/*
 * Parses the built-in JSON into the endpoint records and joins full addresses from them. The two
 * address getters look at their environment variable first and fall back to the built-in
 * configuration. Nothing is cached, so a changed variable takes effect on the next call.
 */
#include "config/endpoints.hpp"

#include <cstdio>
#include <cstdlib>

#include "config/environment.hpp"
#include "config/platform_name.hpp"

namespace launcher {

namespace {

// LAUNCHER_SITE_ORIGIN must be a string literal, because it is joined to its neighbours by literal
// concatenation. The endpoint record reads eight of these fifteen paths; the reader skips the
// others as unknown keys.
constexpr std::string_view kBuiltinText = R"({
  "siteOrigin": ")" LAUNCHER_SITE_ORIGIN R"(",
  "paths": {
    "updateManifest": "/launcher",
    "slider": "/api/slider",
    "news": "/api/news?page=1&page_size=3",
    "authSession": "/api/auth/session",
    "authLogin": "/api/auth/login",
    "authLogout": "/api/auth/logout",
    "launcherClients": "/api/launcher/clients",
    "launcherPatches": "/api/launcher/patches",
    "clientArgs": "/api/auth/client-args",
    "oneTimeKey": "/api/auth/one-time-key",
    "home": "/",
    "register": "/register",
    "termsOfUse": "/termsofuse",
    "faq": "/faq",
    "newsList": "/news"
  }
}
)";

// The result points into the caller's characters, so it must not outlive them.
std::string_view without_trailing_slashes(std::string_view text) {
  while (!text.empty() && text.back() == '/') text.remove_suffix(1);
  return text;
}

}  // namespace

std::string_view builtin_endpoint_config_text() { return kBuiltinText; }

LauncherEndpointsConfig launcher_endpoints() {
  auto config = read_json<LauncherEndpointsConfig>(kBuiltinText);
  if (!config) {
    // Only a broken build can get here; no caller could go on without the paths.
    std::fprintf(stderr, "invalid launcher endpoint config: %s\n", config.error().c_str());
    std::abort();
  }
  return std::move(config).value();
}

std::string absolute_url(std::string_view base, std::string_view path) {
  std::string joined(without_trailing_slashes(base));
  if (!path.starts_with('/')) joined += '/';
  joined += path;
  return joined;
}

std::string auth_endpoint(std::string_view base, std::string_view path) {
  return absolute_url(base, path);
}

std::string auth_base_url() {
  if (auto value = environment_text("ZQ_LAUNCHER_AUTH_BASE_URL")) return *value;
  return launcher_endpoints().site_origin;
}

std::string update_manifest_url() {
  if (auto value = environment_text("ZQ_LAUNCHER_UPDATE_URL")) return *value;
  return builtin_update_manifest_url();
}

std::string builtin_update_manifest_url() {
  LauncherEndpointsConfig config = launcher_endpoints();
  std::string folder = absolute_url(config.site_origin, config.paths.update_manifest);
  // Trimmed again after the join, so that a manifest path of "/launcher/" would still give a
  // single slash before the platform name.
  std::string url(without_trailing_slashes(folder));
  url += '/';
  url += launcher_platform_name();
  url += "/version.json";
  return url;
}

}  // namespace launcher
