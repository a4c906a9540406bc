/*
 * Checks the scheme before the desktop sees the address, then turns a failed launch into an error
 * text.
 */
#include "shell/open_external.hpp"

#include <gio/gio.h>

#include "lib/dispatcher.hpp"
#include "shell/bridge_protocol.hpp"
#include "shell/glib_ptr.hpp"

namespace launcher {

Result<void> open_external_url(const std::string& url) {
  if (!is_openable_url(url)) return fail("Not allowed to open url " + echoed_name(url));
  GError* raw_error = nullptr;
  if (!g_app_info_launch_default_for_uri(url.c_str(), nullptr, &raw_error)) {
    // Takes ownership of the GError so that it is freed after its message is copied.
    GErrorPtr error(raw_error);
    return fail("Failed to open url " + url + ": " + error_text(error, "no handler"));
  }
  return {};
}

}  // namespace launcher
