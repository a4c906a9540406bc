// The Content-Type the web view receives for a page file, chosen by file extension.
#pragma once

#include <string_view>

namespace launcher {

// Known web file types by extension (case-insensitive); anything else is
// "application/octet-stream", which the web view will not run as script or style.
std::string_view mime_type_for_path(std::string_view path);

}  // namespace launcher
