#include "updater/update_check.hpp"

#include <string>

#include "config/endpoints.hpp"
#include "updater/semver.hpp"

namespace launcher {

Result<UpdateManifest> fetch_update_manifest(const HttpClient& client, std::string_view url) {
  HttpRequest request;
  request.url = std::string(url);
  bool head_arrived = false;
  bool status_refused = false;
  std::string body;
  auto sent = client.send_streaming(
      request,
      [&](const HttpResponseHead& head) -> Result<void> {
        head_arrived = true;
        if (head.success()) return {};
        // Aborting here closes the connection: the body of a failed answer is never read.
        status_refused = true;
        return fail("Update manifest request failed with status " +
                    status_with_reason(head.status));
      },
      [&](std::string_view chunk) -> Result<void> {
        body.append(chunk);
        return {};
      });
  if (!sent) {
    if (status_refused) return std::move(sent).take_error();
    if (!head_arrived) return fail("Failed to fetch update manifest: " + sent.error());
    return fail("Failed to parse update manifest: " + sent.error());
  }
  auto manifest = read_json<UpdateManifest>(body);
  if (!manifest) return fail("Failed to parse update manifest: " + manifest.error());
  return manifest;
}

Result<UpdateStatus> check_self_update_command(const CommandContext& context) {
  const std::string current = context.app.package_version();
  const std::string manifest_url = update_manifest_url();
  auto client = HttpClient::create();
  if (!client) return fail("Failed to fetch update manifest: " + client.error());
  auto manifest = fetch_update_manifest(*client, manifest_url);
  LAUNCHER_TRY(manifest);
  auto newer = is_version_newer(manifest->version, current);
  LAUNCHER_TRY(newer);
  return UpdateStatus{current,       manifest->version, *newer,
                      manifest->url, manifest->notes,   manifest_url};
}

}  // namespace launcher
