// Endpoints for testing the HTTP client itself: echo, cookies, redirects, large bodies.
#include <cstdlib>
#include <nlohmann/json.hpp>

#include "site_routes.hpp"

namespace launcher::test_site {

void install_diagnostic_routes(SiteRoutes& routes) {
  // The request as the site saw it: {"method", "headers": [[name, value], ...], "body"}.
  auto echo = [](const httplib::Request& req, httplib::Response& res) {
    nlohmann::json headers = nlohmann::json::array();
    for (const auto& [name, value] : req.headers) headers.push_back({name, value});
    nlohmann::json answer{{"method", req.method}, {"headers", headers}, {"body", req.body}};
    res.set_content(answer.dump(), "application/json");
  };
  routes.get("/test/echo", echo);
  routes.post("/test/echo", echo);

  // Every `cookie` query value becomes one Set-Cookie header, in order.
  routes.get("/test/set-cookie", [](const httplib::Request& req, httplib::Response& res) {
    auto count = req.get_param_value_count("cookie");
    for (std::size_t i = 0; i < count; ++i) {
      res.set_header("Set-Cookie", req.get_param_value("cookie", i));
    }
    res.set_content("{}", "application/json");
  });

  // A redirect to `to` (302, or the status `code`), optionally setting the cookie `cookie` on
  // the way; `then` adds a second Location header after the first.
  auto redirect = [](const httplib::Request& req, httplib::Response& res) {
    if (req.has_param("cookie")) res.set_header("Set-Cookie", req.get_param_value("cookie"));
    int code = req.has_param("code") ? std::atoi(req.get_param_value("code").c_str()) : 302;
    res.set_redirect(req.get_param_value("to"), code);
    if (req.has_param("then")) res.set_header("Location", req.get_param_value("then"));
    res.set_content("redirect body", "text/plain");
  };
  routes.get("/test/redirect", redirect);
  routes.post("/test/redirect", redirect);

  // `bytes` bytes of a repeating pattern, sent in pieces.
  routes.get("/test/bytes", [](const httplib::Request& req, httplib::Response& res) {
    std::size_t size = std::strtoull(req.get_param_value("bytes").c_str(), nullptr, 10);
    std::string body(size, '\0');
    for (std::size_t i = 0; i < size; ++i) body[i] = static_cast<char>('a' + i % 26);
    res.set_content(std::move(body), "application/octet-stream");
  });
}

}  // namespace launcher::test_site
