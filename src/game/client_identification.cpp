/*
 * Finds the version of an installed client by hashing its executable and looking for the digest
 * among those each listed version accepts. resolve_client_version fetches the list, hashes the
 * file, tries the selected version and then falls back to the first match.
 * verify_selected_client_rerudu hashes the file anew and holds it against one version already
 * chosen, without asking the site. Both end in the same comparison, `accepts`.
 */
#include "game/client_identification.hpp"

#include <algorithm>

#include "config/site_api.hpp"
#include "game/sha256_digest.hpp"
#include "lib/text_excerpt.hpp"
#include "models/site_answer.hpp"

namespace launcher {
namespace {

// One accepted digest that matches is enough. A version with an empty list accepts nothing.
bool accepts(const LauncherClientVersion& version, std::string_view digest_hex) {
  return std::any_of(
      version.rerudu_sha256.begin(), version.rerudu_sha256.end(),
      [&](const std::string& accepted) { return expected_digest_matches(accepted, digest_hex); });
}

std::filesystem::path client_executable(const std::filesystem::path& client_folder) {
  return client_folder / kClientExecutableName;
}

}  // namespace

Result<LauncherClientManifest> fetch_launcher_client_manifest(const LauncherState& state) {
  return read_site_answer<LauncherClientManifest>(
      state.http_client.send(client_versions_request(state.base_url)), kClientManifestAnswerTexts);
}

std::vector<LauncherClientVersion> matching_launcher_clients(
    const std::vector<LauncherClientVersion>& clients, std::string_view digest_hex) {
  std::vector<LauncherClientVersion> matching;
  std::copy_if(clients.begin(), clients.end(), std::back_inserter(matching),
               [&](const LauncherClientVersion& version) { return accepts(version, digest_hex); });
  return matching;
}

Result<void> ensure_client_hash_matches(const LauncherClientVersion& version,
                                        std::string_view digest_hex,
                                        const std::filesystem::path& executable) {
  // Tested before the digest, because `accepts` is false for an empty list too, and the message
  // would then blame the executable for a version that has no hashes configured.
  if (version.rerudu_sha256.empty()) {
    return fail("Client version " + excerpt(version.label) +
                " does not have any accepted RErudu.exe SHA-256 hashes configured.");
  }
  if (accepts(version, digest_hex)) return {};
  return fail("Client executable " + executable.string() + " does not match the selected version " +
              excerpt(version.label) + ".");
}

Result<LauncherClientVersion> resolve_client_version(const LauncherState& state,
                                                     const std::filesystem::path& client_folder,
                                                     const std::string& selected_key) {
  auto manifest = fetch_launcher_client_manifest(state);
  if (!manifest) return std::move(manifest).take_error();
  const std::vector<LauncherClientVersion>& clients = manifest->clients;

  const std::filesystem::path executable = client_executable(client_folder);
  auto digest = sha256_file_hex(executable);
  if (!digest) return std::move(digest).take_error();

  // The page's choice wins only when it accepts the executable; otherwise the digest decides.
  auto selected = std::find_if(clients.begin(), clients.end(),
                               [&](const auto& version) { return version.key == selected_key; });
  // A key that no version carries gives end() and skips the check. When the selected version
  // refuses the digest, the error and its text are dropped and the search below decides.
  if (selected != clients.end() && ensure_client_hash_matches(*selected, *digest, executable)) {
    return *selected;
  }

  // With versions a, b and c listed, key "a" selected and only b and c accepting the digest, this
  // holds b and c, and b is returned.
  std::vector<LauncherClientVersion> matching = matching_launcher_clients(clients, *digest);
  if (matching.empty()) {
    // Reached both for an unknown key and for a selected version that refused the digest; by now
    // no listed version accepts the executable.
    if (!selected_key.empty()) {
      return fail("Client executable " + executable.string() +
                  " does not match the selected version or any supported client version.");
    }
    return fail("Client executable " + executable.string() +
                " does not match any supported client version.");
  }
  // `matching` holds copies, so moving the first one out leaves the manifest's list as it was.
  return std::move(matching.front());
}

Result<void> verify_selected_client_rerudu(const std::filesystem::path& client_folder,
                                           const LauncherClientVersion& version) {
  // The file is read again here and no earlier digest is reused, so an executable replaced since
  // the version was resolved is noticed.
  const std::filesystem::path executable = client_executable(client_folder);
  auto digest = sha256_file_hex(executable);
  if (!digest) return std::move(digest).take_error();
  return ensure_client_hash_matches(version, *digest, executable);
}

}  // namespace launcher
