// The site's latest news, which the launcher's page reads itself.
#include "site_routes.hpp"

namespace launcher::test_site {

void install_news_routes(SiteRoutes& routes) {
  routes.get("/api/news", [&routes](const httplib::Request&, httplib::Response& res) {
    allow_cross_origin_read(res);
    auto news = read_data_file(routes.data_dir() / "news.json");
    if (!news) return answer_envelope(res, 404, "No news are published.");
    answer_envelope(res, 200, "OK", *news);
  });
}

}  // namespace launcher::test_site
