// Hands an address to the desktop's default handler (the system browser for web links).
#pragma once

#include <string>

#include "lib/result.hpp"

namespace launcher {

// Refuses every address but http://, https://, mailto: and tel: with
// "Not allowed to open url {url}" ({url} cut as echoed_name cuts it); otherwise fails with the
// desktop's own text.
// Main thread.
Result<void> open_external_url(const std::string& url);

}  // namespace launcher
