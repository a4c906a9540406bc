// Every request that the launcher sends to the site's account and game API, in one place.
// Each builder joins the account base address with its path from the built-in configuration
// and sets the method, the program's own headers and the body or query. The shared client
// adds its User-Agent (and, for requests without a Cookie header, the jar's cookies).
// The account requests (those given a Cookie header) never follow a redirect to another
// origin: such a redirect ends them.
#pragma once

#include <cstdint>
#include <string_view>

#include "http/http_client.hpp"

namespace launcher {

// Origin and Referer of the account requests: `base_url` without trailing "/", and that
// followed by one "/".
std::string site_origin_header(std::string_view base_url);
std::string site_referer_header(std::string_view base_url);

// GET authSession with Cookie.
HttpRequest session_request(std::string_view base_url, std::string_view cookie_header);

// POST authLogin with Origin, Referer, Cookie and the compact JSON body
// {"password":...,"username":...}. `username` goes out as given: the caller trims it.
HttpRequest login_request(std::string_view base_url, std::string_view username,
                          std::string_view password, std::string_view cookie_header);

// POST authLogout with Origin, Referer and Cookie, without body.
HttpRequest logout_request(std::string_view base_url, std::string_view cookie_header);

// POST oneTimeKey with Origin, Referer and Cookie, without body.
HttpRequest one_time_key_request(std::string_view base_url, std::string_view cookie_header);

// GET launcherClients, no headers of its own.
HttpRequest client_versions_request(std::string_view base_url);

// GET launcherPatches?server_slug=...&version=... (form-encoded), no headers of its own.
HttpRequest patch_list_request(std::string_view base_url, std::string_view server_slug,
                               std::uint32_t patch_version);

// GET clientArgs with Cookie.
HttpRequest client_args_request(std::string_view base_url, std::string_view cookie_header);

}  // namespace launcher
