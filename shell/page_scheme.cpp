/*
 * Serves the page's embedded files under a URI scheme of its own and tells whether an address
 * belongs to that page. Registration hands WebKit a heap-allocated table of assets and policy,
 * which each request reads through `serve` and which is deleted by the callback given with it.
 * `serve` picks the status and `finish` builds the response, so error answers carry the same
 * policy header as files.
 */
#include "shell/page_scheme.hpp"

#include "shell/glib_ptr.hpp"

namespace launcher {
namespace {

// `assets` is only a view, so the embedded files must outlive the registration; the policy text is
// owned here.
struct SchemeTable {
  std::span<const EmbeddedAsset> assets;
  std::string content_policy;
};

void finish(WebKitURISchemeRequest* request, const SchemeTable& table, int status,
            const char* reason, std::string_view mime_type, std::string bytes) {
  // The bytes move to the heap because the stream may be read after this function returns; the
  // GBytes free function deletes them with the last reference.
  auto* owned = new std::string(std::move(bytes));
  const gsize size = owned->size();
  GBytes* body = g_bytes_new_with_free_func(
      owned->data(), size, [](gpointer data) { delete static_cast<std::string*>(data); }, owned);
  GObjectPtr<GInputStream> stream(g_memory_input_stream_new_from_bytes(body));
  g_bytes_unref(body);
  GObjectPtr<WebKitURISchemeResponse> response(
      webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(size)));
  webkit_uri_scheme_response_set_status(response.get(), status, reason);
  const std::string type(mime_type);
  webkit_uri_scheme_response_set_content_type(response.get(), type.c_str());
  // Headers the page's own fetches can read, as from any web server.
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", type.c_str());
  soup_message_headers_append(headers, "Content-Security-Policy", table.content_policy.c_str());
  // The response takes over `headers`, so they are not released here.
  webkit_uri_scheme_response_set_http_headers(response.get(), headers);
  webkit_uri_scheme_request_finish_with_response(request, response.get());
}

void serve(WebKitURISchemeRequest* request, gpointer data) {
  const auto& table = *static_cast<SchemeTable*>(data);
  // Unescaping gives null for a malformed escape such as %zz, and the lookup then runs with an
  // empty path.
  GCharPtr path(g_uri_unescape_string(webkit_uri_scheme_request_get_path(request), nullptr));
  auto asset = load_asset(table.assets, path ? path.get() : "");
  // Two layers are tested in turn: no asset gives 404, an asset that failed to load gives 500 with
  // its error text.
  if (!asset) {
    finish(request, table, 404, "Not Found", "text/plain; charset=utf-8", "Not Found");
  } else if (!*asset) {
    finish(request, table, 500, "Internal Server Error", "text/plain; charset=utf-8",
           asset->error());
  } else {
    finish(request, table, 200, "OK", (*asset)->mime_type, std::move((*asset)->bytes));
  }
}

// With a `page`, also whether the address is that page's with no query.
bool on_page_origin(const char* address, const std::string* page) {
  if (address == nullptr) return false;
  GUri* uri = g_uri_parse(address, G_URI_FLAGS_NONE, nullptr);
  if (uri == nullptr) return false;
  const char* scheme = g_uri_get_scheme(uri);
  const char* host = g_uri_get_host(uri);
  // A port of -1 means the address names none, so localhost:80 is refused, as is any address with
  // user info.
  bool own = g_ascii_strcasecmp(scheme, kPageScheme) == 0 && host != nullptr &&
             g_ascii_strcasecmp(host, "localhost") == 0 && g_uri_get_userinfo(uri) == nullptr &&
             g_uri_get_port(uri) == -1;
  if (own && page != nullptr) {
    // For the page index.html the path must be exactly /index.html, and ?x=1 after it fails the
    // test; a fragment is not looked at.
    own = g_uri_get_query(uri) == nullptr && g_uri_get_path(uri) == "/" + *page;
  }
  g_uri_unref(uri);
  return own;
}

}  // namespace

std::string page_address(const std::string& page) {
  return std::string(kPageScheme) + "://localhost/" + page;
}

bool is_page_origin_address(const char* address) { return on_page_origin(address, nullptr); }

bool is_page_address(const char* address, const std::string& page) {
  return on_page_origin(address, &page);
}

void register_page_scheme(WebKitWebContext* context, std::span<const EmbeddedAsset> table,
                          std::string content_policy) {
  webkit_web_context_register_uri_scheme(
      context, kPageScheme, serve, new SchemeTable{table, std::move(content_policy)},
      [](gpointer data) { delete static_cast<SchemeTable*>(data); });
  // Module scripts and fetches of the page's own files need CORS to treat the scheme as such.
  webkit_security_manager_register_uri_scheme_as_cors_enabled(
      webkit_web_context_get_security_manager(context), kPageScheme);
}

}  // namespace launcher
