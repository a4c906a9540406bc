// Streaming the update package to disk while digesting it.
#pragma once

#include <filesystem>

#include "http/http_client.hpp"
#include "lib/app_handle.hpp"
#include "lib/executor.hpp"
#include "lib/result.hpp"
#include "updater/update_records.hpp"

namespace launcher {

// GETs the manifest's package (cache-busted address) with `client` into `package`, emitting a
// "downloading" event per chunk and "verifying" at the end, and checks the SHA-256 against the
// manifest's. The file is created, written and flushed on `executor`'s blocking pool, one
// operation at a time; it stays on disk whatever happens. Blocks the calling thread.
Result<void> download_and_verify_update(const HttpClient& client, const UpdateManifest& manifest,
                                        const std::filesystem::path& package, AppHandle& app,
                                        Executor& executor);

}  // namespace launcher
