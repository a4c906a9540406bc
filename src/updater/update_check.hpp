// Reading the update manifest and the check_self_update command.
#pragma once

#include <string_view>

#include "http/http_client.hpp"
#include "lib/command.hpp"
#include "lib/result.hpp"
#include "updater/update_records.hpp"

namespace launcher {

// GETs `url` with `client` and reads the body as a bare UpdateManifest. A status outside 2xx
// fails without reading the body. Blocks the calling thread for the request.
Result<UpdateManifest> fetch_update_manifest(const HttpClient& client, std::string_view url);

// Compares the manifest at update_manifest_url() with the package version. Writes nothing,
// emits nothing; runs on an executor worker.
Result<UpdateStatus> check_self_update_command(const CommandContext& context);

}  // namespace launcher
