// How the test site's endpoint files plug in. Each file defines one installer that adds its
// routes through SiteRoutes, which records the request and applies the configured faults
// around the handler. To add endpoints: write routes_<area>.cpp with
// `void install_<area>_routes(SiteRoutes&)`, declare it below and list it in kInstallers
// (test_site.cpp).
#pragma once

#include <httplib.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace launcher::test_site {

class SiteState;

using RouteHandler = std::function<void(const httplib::Request&, httplib::Response&)>;

class SiteRoutes {
 public:
  SiteRoutes(httplib::Server& server, SiteState& state) : server_(server), state_(state) {}

  // `pattern` is a cpp-httplib pattern (a regular expression over the path).
  void get(const std::string& pattern, RouteHandler handler);
  void post(const std::string& pattern, RouteHandler handler);

  const std::filesystem::path& data_dir() const;

 private:
  RouteHandler wrap(RouteHandler handler);
  httplib::Server& server_;
  SiteState& state_;
};

// {"status":S,"message":M,"data":DATA}; `data_json` is JSON text, omitted when absent.
std::string envelope(int status, std::string_view message,
                     const std::optional<std::string>& data_json);
// Sets `response` to the envelope with the same HTTP status and a JSON content type.
void answer_envelope(httplib::Response& response, int status, std::string_view message,
                     const std::optional<std::string>& data_json = std::nullopt);

// The file's bytes, or nothing when it does not exist or cannot be read.
std::optional<std::string> read_data_file(const std::filesystem::path& path);
// True for a single path segment without "..", separators or NUL: safe to join to a folder.
bool is_plain_name(std::string_view name);

void install_account_routes(SiteRoutes& routes);
void install_game_routes(SiteRoutes& routes);
void install_patch_file_routes(SiteRoutes& routes);
void install_diagnostic_routes(SiteRoutes& routes);

}  // namespace launcher::test_site
