// Which listed client version the installed game client is, told by the SHA-256 digest of its
// executable "RErudu.exe". The page looks for fixed phrases in these messages ("Client
// executable", "RErudu.exe", "does not match", ...): keep them word for word.
//
// Every operation runs on the calling thread (a runtime worker) with blocking I/O, takes no
// lock and only reads the shared state.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "game/launcher_client_manifest.hpp"
#include "lib/result.hpp"
#include "state/launcher_state.hpp"

namespace launcher {

inline constexpr std::string_view kClientExecutableName = "RErudu.exe";

// GET launcherClients through the standard answer sequence.
Result<LauncherClientManifest> fetch_launcher_client_manifest(const LauncherState& state);

// The versions that accept `digest_hex`, in list order.
std::vector<LauncherClientVersion> matching_launcher_clients(
    const std::vector<LauncherClientVersion>& clients, std::string_view digest_hex);

// Succeeds when `version` accepts `digest_hex`; `executable` only names the file in messages.
Result<void> ensure_client_hash_matches(const LauncherClientVersion& version,
                                        std::string_view digest_hex,
                                        const std::filesystem::path& executable);

// The version of the client in `client_folder`: the one named by `selected_key` when it accepts
// the executable, else the first in the site's order that does. The list is fetched before the
// executable is read.
Result<LauncherClientVersion> resolve_client_version(const LauncherState& state,
                                                     const std::filesystem::path& client_folder,
                                                     const std::string& selected_key);

// Checks again that the executable in `client_folder` is accepted by `version`.
Result<void> verify_selected_client_rerudu(const std::filesystem::path& client_folder,
                                           const LauncherClientVersion& version);

}  // namespace launcher
