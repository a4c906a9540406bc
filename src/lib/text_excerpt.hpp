// Short excerpts of texts the outside controls, for quoting in messages.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace launcher {

// An error text quotes at most this many bytes of any one text that came from the site, the
// envelope's message apart (below).
inline constexpr std::size_t kExcerptBytes = 200;

// The envelope's message is passed on whole up to this many bytes: it is the site's word to the
// player, and the page looks for phrases anywhere in it.
inline constexpr std::size_t kSiteMessageBytes = 4096;

// The text itself when it is at most `max_bytes` long; otherwise its first bytes up to that
// many, cut where no UTF-8 sequence is split, followed by "…".
std::string excerpt(std::string_view text, std::size_t max_bytes = kExcerptBytes);

}  // namespace launcher
