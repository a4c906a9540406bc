/*
 * Downloads an update package in one pass, writing each chunk to disk and feeding it to the
 * digest, so the file is never read back. The response head is checked first and creates the file,
 * the chunks fill it, and only after a flush and a matching digest is it marked to be kept. Until
 * then a guard object removes it on every way out. File work runs on the blocking pool while the
 * calling thread waits.
 */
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
  // Waiting here is what lets the tasks below capture locals by reference: none of them outlives
  // the call that started it.
  try {
    return executor.spawn_blocking(std::move(work)).get();
  } catch (const std::exception& fault) {
    return fail(fault.what());
  }
}

// errno belongs to the thread that made the failing call, so this must run inside the pool task,
// not after it.
std::string os_error_text() { return std::strerror(errno); }

Error too_large(std::uint64_t max_bytes) {
  return fail("Launcher update package is larger than " + std::to_string(max_bytes) + " bytes");
}

// The package file while it is downloaded: closed and removed when the download fails, since a
// package cut short or failing its digest is of no use to anyone and may be as large as the cap.
class DownloadedPackage {
 public:
  explicit DownloadedPackage(std::filesystem::path path) : path_(std::move(path)) {}
  DownloadedPackage(const DownloadedPackage&) = delete;
  DownloadedPackage& operator=(const DownloadedPackage&) = delete;
  ~DownloadedPackage() {
    // Closed before the removal, because Windows does not delete a file that is still open without
    // delete sharing.
    file.reset();
    // Without a successful create(), whatever stands at the path was not made by this object and
    // is left alone.
    if (!created_ || verified_) return;
    std::error_code ignored;
    std::filesystem::remove(path_, ignored);
  }

  Result<void> create() {
    file.reset(create_package_file(path_));
    if (!file) return fail(os_error_text());
    created_ = true;
    return {};
  }
  void keep() { verified_ = true; }

  FileOwner file;

 private:
  std::filesystem::path path_;
  bool created_ = false;
  bool verified_ = false;
};

}  // namespace

Result<void> download_and_verify_update(const HttpClient& client, const UpdateManifest& manifest,
                                        const std::filesystem::path& package, AppHandle& app,
                                        Executor& executor, std::uint64_t max_bytes) {
  HttpRequest request;
  request.url = cache_busted_update_url(manifest.url, manifest.sha256);

  bool head_arrived = false;
  // Set when one of our own steps failed: its message is the command's, unchanged.
  bool step_failed = false;
  std::optional<std::uint64_t> total;
  DownloadedPackage downloaded(package);
  Sha256Stream digest;
  std::uint64_t received = 0;

  // Notes a failure and passes the outcome on unchanged, so that the code after the transfer can
  // tell it from a transport error.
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
        // An announced size fails before any file is created; an answer without a length passes
        // here and is held to the cap chunk by chunk.
        if (total && *total > max_bytes) return own_step(too_large(max_bytes));
        auto created = on_blocking_pool(executor, [&] { return downloaded.create(); });
        if (!created) {
          return own_step(fail("Failed to create temporary update file " + package.string() + ": " +
                               created.error()));
        }
        return {};
      },
      [&](std::string_view chunk) -> Result<void> {
        // Since received never exceeds max_bytes, the subtraction cannot wrap, as adding the two
        // sizes could. With a cap of 100 and 90 received, a chunk of 10 passes and one of 11 fails
        // before it is written.
        if (chunk.size() > max_bytes - received) return own_step(too_large(max_bytes));
        auto written = on_blocking_pool(executor, [&]() -> Result<void> {
          if (std::fwrite(chunk.data(), 1, chunk.size(), downloaded.file.get()) != chunk.size()) {
            return fail(os_error_text());
          }
          return {};
        });
        if (!written) return own_step(fail("Failed to write update package: " + written.error()));
        // Digested only after the whole chunk was written, so the digest and the count cover the
        // same bytes.
        digest.update(chunk);
        received += chunk.size();
        return own_step(emit_update_progress(
            app, "downloading", "Downloading launcher update package", received, total));
      });
  if (!sent) {
    if (step_failed) return sent;
    // The remaining errors come from the transfer itself; whether a head was seen decides between
    // a request that got no answer and one that broke off.
    if (!head_arrived) return fail("Failed to download launcher update package: " + sent.error());
    return fail("Failed while downloading update: " + sent.error());
  }

  // fwrite may leave bytes in the stream's buffer, so a full disk can show up only now; it must be
  // caught before the package is accepted.
  auto flushed = on_blocking_pool(executor, [&]() -> Result<void> {
    if (std::fflush(downloaded.file.get()) != 0) return fail(os_error_text());
    return {};
  });
  if (!flushed) return fail("Failed to flush update package: " + flushed.error());

  LAUNCHER_TRY(
      emit_update_progress(app, "verifying", "Verifying launcher update package", received, total));
  if (!expected_digest_matches(manifest.sha256, digest.finish_hex())) {
    return fail("Downloaded launcher update package failed SHA-256 verification.");
  }
  // From here the destructor only closes the file; any return above this line still deletes it.
  downloaded.keep();
  return {};
}

}  // namespace launcher
