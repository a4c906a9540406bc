// Which site an address belongs to, for deciding what a redirect may carry along.
#pragma once

#include <optional>
#include <string>

namespace launcher::curl {

// "scheme://host:port" of an absolute address, the port always written (the scheme's default
// when the address gives none) and the host lower-cased; nothing for an address that cannot be
// parsed.
std::optional<std::string> url_origin(const std::string& url);

// The absolute address that `reference` (a Location value, absolute or relative) names when
// read against `base`.
std::optional<std::string> resolve_reference(const std::string& base, const std::string& reference);

}  // namespace launcher::curl
