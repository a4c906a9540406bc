// Short excerpts of texts the outside controls, for quoting in messages.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace launcher {

// An error text quotes at most this many bytes of any one text that came from the site.
inline constexpr std::size_t kExcerptBytes = 200;

// The text itself when it is at most kExcerptBytes long; otherwise its first bytes up to that
// many, cut where no UTF-8 sequence is split, followed by "…".
std::string excerpt(std::string_view text);

}  // namespace launcher
