// Streaming the update package to disk while digesting it.
#pragma once

#include <cstdint>
#include <filesystem>

#include "http/http_client.hpp"
#include "lib/app_handle.hpp"
#include "lib/executor.hpp"
#include "lib/result.hpp"
#include "updater/update_records.hpp"

namespace launcher {

// The largest update package the launcher downloads.
inline constexpr std::uint64_t kMaxUpdatePackageBytes = std::uint64_t{1} << 30;

// GETs the manifest's package (cache-busted address) with `client` into `package`, emitting a
// "downloading" event per chunk and "verifying" at the end, and checks the SHA-256 against the
// manifest's. The file is created, written and flushed on `executor`'s blocking pool, one
// operation at a time. An answer that announces or sends more than `max_bytes` fails with
// "Launcher update package is larger than {max_bytes} bytes". Any failure removes the file, so
// only a verified package stays on disk (closed). Blocks the calling thread.
Result<void> download_and_verify_update(const HttpClient& client, const UpdateManifest& manifest,
                                        const std::filesystem::path& package, AppHandle& app,
                                        Executor& executor,
                                        std::uint64_t max_bytes = kMaxUpdatePackageBytes);

}  // namespace launcher
