/*
 * Fetches the update manifest over HTTP, parses it and compares its version with the running
 * package's. The command builds the client, hands it to the fetch and stops at the first failure,
 * so a status is returned only when every step succeeded.
 */
#include "updater/update_check.hpp"

#include <string>

#include "config/endpoints.hpp"
#include "updater/semver.hpp"

namespace launcher {

Result<UpdateManifest> fetch_update_manifest(const HttpClient& client, std::string_view url) {
  HttpRequest request;
  request.url = std::string(url);
  auto sent = client.send(request, {BodyReading::on_success, kMaxAnswerBytes});
  if (!sent) return fail("Failed to fetch update manifest: " + sent.error());
  // The status is judged before the body, since the body is read on success only and an error
  // answer has nothing to parse.
  if (!sent->head.success()) {
    return fail("Update manifest request failed with status " +
                status_with_reason(sent->head.status));
  }
  if (sent->body_error) return fail("Failed to parse update manifest: " + *sent->body_error);
  auto manifest = read_json<UpdateManifest>(sent->body);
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
  // The manifest's version goes first as the remote one; swapping the arguments would invert the
  // answer.
  auto newer = is_version_newer(manifest->version, current);
  LAUNCHER_TRY(newer);
  return UpdateStatus{current,       manifest->version, *newer,
                      manifest->url, manifest->notes,   manifest_url};
}

}  // namespace launcher
