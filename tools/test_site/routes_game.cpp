// Client versions and patch lists.
#include "site_routes.hpp"

namespace launcher::test_site {

void install_game_routes(SiteRoutes& routes) {
  // The handler keeps `routes` by reference, so it must outlive the server's use of the handler.
  // The file is read again on each request, so an edit shows in the next answer.
  routes.get("/api/launcher/clients", [&routes](const httplib::Request&, httplib::Response& res) {
    allow_cross_origin_read(res);
    auto clients = read_data_file(routes.data_dir() / "clients.json");
    if (!clients) return answer_envelope(res, 404, "No client versions are published.");
    answer_envelope(res, 200, "OK", *clients);
  });

  routes.get(
      "/api/launcher/patches", [&routes](const httplib::Request& req, httplib::Response& res) {
        std::string slug = req.get_param_value("server_slug");
        std::string version = req.get_param_value("version");
        // An absent parameter reads as an empty string, which is_plain_name rejects as well, so
        // missing values and ones containing separators both end here, before a path is built.
        if (!is_plain_name(slug) || !is_plain_name(version)) {
          return answer_envelope(res, 400, "server_slug and version are required.");
        }
        auto list = read_data_file(routes.data_dir() / "patches" / slug / (version + ".json"));
        if (!list) return answer_envelope(res, 404, "No patch list for this server and version.");
        answer_envelope(res, 200, "OK", *list);
      });
}

}  // namespace launcher::test_site
