#include "updater/update_download.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <system_error>

#include "lib/sha256.hpp"
#include "progress/emit_progress.hpp"
#include "updater/update_folder.hpp"
#include "updater/update_package.hpp"

namespace launcher {

namespace {

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using FileOwner = std::unique_ptr<std::FILE, FileCloser>;

// Runs `work` on the blocking pool and waits for it; a task that throws answers its text.
Result<void> on_blocking_pool(Executor& executor, std::function<Result<void>()> work) {
  try {
    return executor.spawn_blocking(std::move(work)).get();
  } catch (const std::exception& fault) {
    return fail(fault.what());
  }
}

std::string os_error_text() { return std::strerror(errno); }

Error too_large(std::uint64_t max_bytes) {
  return fail("Launcher update package is larger than " + std::to_string(max_bytes) + " bytes");
}

}  // namespace

Result<void> download_and_verify_update(const HttpClient& client, const UpdateManifest& manifest,
                                        const std::filesystem::path& package, AppHandle& app,
                                        Executor& executor, std::uint64_t max_bytes) {
  HttpRequest request;
  request.url = cache_busted_update_url(manifest.url, manifest.sha256);

  bool head_arrived = false;
  // Set when one of our own steps failed: its message is the command's, unchanged.
  bool step_failed = false;
  // Set when the file holds a broken part of the package, removed at the end.
  bool partial = false;
  std::optional<std::uint64_t> total;
  FileOwner file;
  Sha256Stream digest;
  std::uint64_t received = 0;

  auto own_step = [&](Result<void> outcome) {
    if (!outcome) step_failed = true;
    return outcome;
  };

  auto sent = client.send_streaming(
      request,
      [&](const HttpResponseHead& head) -> Result<void> {
        head_arrived = true;
        if (!head.success()) {
          return own_step(fail("Launcher update package download failed with status " +
                               status_with_reason(head.status)));
        }
        total = head.content_length;
        if (total && *total > max_bytes) return own_step(too_large(max_bytes));
        auto created = on_blocking_pool(executor, [&]() -> Result<void> {
          file.reset(create_package_file(package));
          if (!file) return fail(os_error_text());
          return {};
        });
        if (!created) {
          return own_step(fail("Failed to create temporary update file: " + created.error()));
        }
        return {};
      },
      [&](std::string_view chunk) -> Result<void> {
        if (chunk.size() > max_bytes - received) {
          partial = true;
          return own_step(too_large(max_bytes));
        }
        auto written = on_blocking_pool(executor, [&]() -> Result<void> {
          if (std::fwrite(chunk.data(), 1, chunk.size(), file.get()) != chunk.size()) {
            return fail(os_error_text());
          }
          return {};
        });
        if (!written) {
          partial = true;
          return own_step(fail("Failed to write update package: " + written.error()));
        }
        digest.update(chunk);
        received += chunk.size();
        return own_step(emit_update_progress(
            app, "downloading", "Downloading launcher update package", received, total));
      });
  if (!sent) {
    if (partial) {
      // Of no use to anyone, and as large as the disk let it grow.
      file.reset();
      std::error_code ignored;
      std::filesystem::remove(package, ignored);
    }
    if (step_failed) return sent;
    if (!head_arrived) return fail("Failed to download launcher update package: " + sent.error());
    return fail("Failed while downloading update: " + sent.error());
  }

  auto flushed = on_blocking_pool(executor, [&]() -> Result<void> {
    if (std::fflush(file.get()) != 0) return fail(os_error_text());
    return {};
  });
  if (!flushed) return fail("Failed to flush update package: " + flushed.error());

  LAUNCHER_TRY(
      emit_update_progress(app, "verifying", "Verifying launcher update package", received, total));
  const bool matches = expected_digest_matches(manifest.sha256, digest.finish_hex());
  file.reset();
  if (!matches) return fail("Downloaded launcher update package failed SHA-256 verification.");
  return {};
}

}  // namespace launcher
