#include "config/site_api.hpp"

#include <nlohmann/json.hpp>

#include "config/endpoints.hpp"
#include "http/url_query.hpp"

namespace launcher {

namespace {

HttpRequest request_to(std::string method, std::string_view base_url, std::string_view path) {
  HttpRequest request;
  request.method = std::move(method);
  request.url = absolute_url(base_url, path);
  return request;
}

// A request that carries the player's session: the stored Cookie header, and for a POST (which
// changes state on the site) Origin and Referer before it. It is held to the site's origin, so
// that no redirect takes the session elsewhere or brings another site's answer or cookies back.
HttpRequest account_request(std::string method, std::string_view base_url, std::string_view path,
                            std::string_view cookie_header) {
  HttpRequest request = request_to(std::move(method), base_url, path);
  if (request.method == "POST") {
    request.headers.push_back({"Origin", site_origin_header(base_url)});
    request.headers.push_back({"Referer", site_referer_header(base_url)});
  }
  request.headers.push_back({"Cookie", std::string(cookie_header)});
  request.stay_on_origin = true;
  return request;
}

}  // namespace

std::string site_origin_header(std::string_view base_url) {
  while (!base_url.empty() && base_url.back() == '/') base_url.remove_suffix(1);
  return std::string(base_url);
}

std::string site_referer_header(std::string_view base_url) {
  return site_origin_header(base_url) + "/";
}

HttpRequest session_request(std::string_view base_url, std::string_view cookie_header) {
  return account_request("GET", base_url, launcher_endpoints().paths.auth_session, cookie_header);
}

HttpRequest login_request(std::string_view base_url, std::string_view username,
                          std::string_view password, std::string_view cookie_header) {
  HttpRequest request =
      account_request("POST", base_url, launcher_endpoints().paths.auth_login, cookie_header);
  request.headers.push_back({"Content-Type", "application/json"});
  nlohmann::ordered_json body;
  body["password"] = std::string(password);
  body["username"] = std::string(username);
  // Texts from the page are valid UTF-8; `replace` keeps a stray byte from throwing.
  request.body = body.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
  return request;
}

HttpRequest logout_request(std::string_view base_url, std::string_view cookie_header) {
  return account_request("POST", base_url, launcher_endpoints().paths.auth_logout, cookie_header);
}

HttpRequest one_time_key_request(std::string_view base_url, std::string_view cookie_header) {
  return account_request("POST", base_url, launcher_endpoints().paths.one_time_key, cookie_header);
}

HttpRequest client_versions_request(std::string_view base_url) {
  return request_to("GET", base_url, launcher_endpoints().paths.launcher_clients);
}

HttpRequest patch_list_request(std::string_view base_url, std::string_view server_slug,
                               std::uint32_t patch_version) {
  HttpRequest request = request_to("GET", base_url, launcher_endpoints().paths.launcher_patches);
  request.url = with_query_pairs(request.url, {{"server_slug", std::string(server_slug)},
                                               {"version", std::to_string(patch_version)}});
  return request;
}

HttpRequest client_args_request(std::string_view base_url, std::string_view cookie_header) {
  return account_request("GET", base_url, launcher_endpoints().paths.client_args, cookie_header);
}

}  // namespace launcher
