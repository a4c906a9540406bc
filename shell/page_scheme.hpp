// Serves the page from the embedded asset table under the custom scheme
// "greyhollows://localhost/...". A path the table lacks is answered 404. Every answer carries
// the page's Content-Security-Policy.
#pragma once

#include <webkit2/webkit2.h>

#include <span>
#include <string>

#include "shell/asset_table.hpp"

namespace launcher {

inline constexpr const char* kPageScheme = "greyhollows";

// The address of `page` (a path inside the table, without the leading "/").
std::string page_address(const std::string& page);

// Whether `address` (may be null) lies on the page's own origin, "greyhollows://localhost".
bool is_page_origin_address(const char* address);

// Whether `address` (may be null) is that of `page` itself, with no query; a fragment may follow.
bool is_page_address(const char* address, const std::string& page);

// Registers the scheme on `context`, answering with `content_policy` as the page's
// Content-Security-Policy; `table` must outlive it. Main thread.
void register_page_scheme(WebKitWebContext* context, std::span<const EmbeddedAsset> table,
                          std::string content_policy);

}  // namespace launcher
