/*
 * Parses addresses with libcurl's URL parser and reads them back part by part, giving an empty
 * result when a libcurl step fails.
 */
#include "http/url_origin.hpp"

#include <algorithm>
#include <cctype>

#include "http/curl_handles.hpp"

namespace launcher::curl {

namespace {

std::optional<std::string> part_of(CURLU* url, CURLUPart part, unsigned int flags = 0) {
  char* text = nullptr;
  if (curl_url_get(url, part, &text, flags) != CURLUE_OK || text == nullptr) return std::nullopt;
  std::string copy(text);
  // curl_url_get allocates the text, so it is released with curl_free once it has been copied.
  curl_free(text);
  return copy;
}

}  // namespace

std::optional<std::string> url_origin(const std::string& url) {
  Url parsed(curl_url());
  if (!parsed || curl_url_set(parsed.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK) {
    return std::nullopt;
  }
  auto scheme = part_of(parsed.get(), CURLUPART_SCHEME);
  auto host = part_of(parsed.get(), CURLUPART_HOST);
  auto port = part_of(parsed.get(), CURLUPART_PORT, CURLU_DEFAULT_PORT);
  if (!scheme || !host || !port) return std::nullopt;
  std::transform(host->begin(), host->end(), host->begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return *scheme + "://" + *host + ":" + *port;
}

std::optional<std::string> resolve_reference(const std::string& base,
                                             const std::string& reference) {
  Url parsed(curl_url());
  // A URL set on a handle that already holds one is resolved against it, so the base must go in
  // first.
  if (!parsed || curl_url_set(parsed.get(), CURLUPART_URL, base.c_str(), 0) != CURLUE_OK ||
      curl_url_set(parsed.get(), CURLUPART_URL, reference.c_str(), 0) != CURLUE_OK) {
    return std::nullopt;
  }
  return part_of(parsed.get(), CURLUPART_URL);
}

}  // namespace launcher::curl
