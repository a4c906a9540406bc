#include "game/patch_download.hpp"

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <system_error>
#include <thread>

#include "game/chunk_queue.hpp"
#include "game/patch_stage.hpp"
#include "game/saturating_add.hpp"
#include "game/sha256_digest.hpp"
#include "game/staged_file_write.hpp"
#include "game/zstd_decompress.hpp"
#include "http/http_client.hpp"
#include "progress/emit_progress.hpp"

namespace launcher {
namespace {

// Where one file stands within the whole download, for its progress rows.
struct ListPosition {
  std::uint64_t index = 0;
  std::uint64_t count = 0;
  std::uint64_t done = 0;   // compressed bytes of the files staged before this one
  std::uint64_t total = 0;  // compressed bytes of the whole list
};

// The answer's content type as text: empty when missing or not visible ASCII and tabs.
std::string content_type_of(const HttpResponseHead& head) {
  std::vector<std::string> values = head.header_values("content-type");
  if (values.empty()) return "";
  const std::string& value = values.front();
  bool printable = std::all_of(value.begin(), value.end(),
                               [](char c) { return c == '\t' || (c >= 0x20 && c <= 0x7E); });
  return printable ? value : "";
}

// Reserving only maps address space; pages are touched as bytes arrive, so a size the site
// overstates costs nothing real, and without the reservation the buffer still grows.
void reserve_up_to(std::string& buffer, std::uint64_t size) {
  try {
    buffer.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(size, buffer.max_size())));
  } catch (const std::exception&) {
  }
}

// The body of one patch file as it arrived: bytes up to its listed compressed size are
// digested and decoded, bytes beyond that only counted, since such a body fails the size
// check anyway.
struct ReceivedBody {
  std::uint64_t received = 0;
  Sha256Stream digest;
  std::string content_type;
};

// While the body arrives, a second thread decompresses what came so far and digests the
// content; the receiving thread only appends, digests the compressed bytes and reports.
struct DecodedContent {
  std::optional<std::string> error;  // the decompressor's first failure
  Sha256Stream digest;
};

// Up to this many received bytes wait for the decoding thread before the receiver waits.
constexpr std::size_t kDecodeQueueBytes = std::size_t{4} << 20;

void decode_content(ChunkQueue& queue, std::uint64_t expected_size, std::string& content,
                    DecodedContent& decoded) {
  ZstdStreamDecoder decoder(expected_size);
  std::string chunk;
  while (queue.pop(chunk)) {
    if (!decoded.error) {
      try {
        const std::size_t before = content.size();
        if (auto fed = decoder.feed(chunk, content); !fed) decoded.error = fed.error();
        decoded.digest.update(std::string_view(content).substr(before));
      } catch (const std::exception& error) {
        decoded.error = error.what();
      }
    }
    // Input after a failure is still taken, so the receiver never waits on a full queue.
    queue.recycle(std::move(chunk));
  }
  if (!decoded.error) {
    if (auto finished = decoder.finish(content); !finished) decoded.error = finished.error();
  }
}

Result<ReceivedBody> receive_patch_file(const HttpClient& http, const LauncherPatchFile& file,
                                        const ListPosition& position, AppHandle* app,
                                        ChunkQueue& queue) {
  const std::string downloading = "Downloading " + file.original_path;
  HttpRequest request;
  request.url = file.url;
  request.headers.push_back({"accept-encoding", "identity"});

  ReceivedBody body;
  bool head_arrived = false;
  bool status_refused = false;
  auto on_head = [&](const HttpResponseHead& head) -> Result<void> {
    head_arrived = true;
    body.content_type = content_type_of(head);
    if (!head.success()) {
      status_refused = true;
      return fail("Patch file " + file.target_entry + " download failed with status " +
                  status_with_reason(head.status));
    }
    emit_game_patch_progress(
        app, "downloading", downloading, file,
        {position.index, position.count, 0, file.compressed_size, position.done, position.total});
    return {};
  };
  auto on_chunk = [&](std::string_view chunk) -> Result<void> {
    const std::uint64_t room = file.compressed_size - std::min(body.received, file.compressed_size);
    std::string_view kept =
        chunk.substr(0, static_cast<std::size_t>(std::min<std::uint64_t>(room, chunk.size())));
    body.received = saturating_add(body.received, chunk.size());
    body.digest.update(kept);
    queue.push(kept);
    emit_game_patch_progress(
        app, "downloading", downloading, file,
        {position.index, position.count, std::min(body.received, file.compressed_size),
         file.compressed_size, saturating_add(position.done, body.received), position.total});
    return {};
  };

  Result<void> sent = http.send_streaming(request, on_head, on_chunk);
  if (!sent) {
    if (status_refused) return std::move(sent).take_error();
    if (!head_arrived) {
      return fail("Failed to download patch file " + file.target_entry + ": " + sent.error());
    }
    return fail("Failed while downloading patch file " + file.target_entry + ": " + sent.error());
  }
  return body;
}

// Receives the body on this thread while a second one decodes it into `content`; both are
// done on return. `content` is kept from one file to the next, so that later files fill pages
// that are already mapped instead of faulting in fresh ones; it takes up to one byte past the
// listed size.
Result<ReceivedBody> receive_and_decode(const HttpClient& http, const LauncherPatchFile& file,
                                        const ListPosition& position, AppHandle* app,
                                        std::string& content, DecodedContent& decoded) {
  content.clear();
  reserve_up_to(content, saturating_add(file.size, 1));
  ChunkQueue queue(kDecodeQueueBytes);
  std::thread decoder;
  try {
    decoder = std::thread(decode_content, std::ref(queue), file.size, std::ref(content),
                          std::ref(decoded));
  } catch (const std::system_error& error) {
    return fail("Failed to download patch file " + file.target_entry + ": " + error.what());
  }
  auto body = receive_patch_file(http, file, position, app, queue);
  queue.close();
  decoder.join();
  return body;
}

Result<void> stage_patch_file(const HttpClient& http, const std::filesystem::path& stage_dir,
                              const LauncherPatchFile& file, const ListPosition& position,
                              AppHandle* app, std::string& content) {
  if (file.compression != "zstd") {
    return fail("Unsupported patch compression '" + file.compression + "' for " +
                file.target_entry + ".");
  }
  if (!is_plain_file_name(file.file_key)) {
    return fail("Patch file " + file.target_entry + " has file key '" + file.file_key +
                "', which is not a plain file name.");
  }

  DecodedContent decoded;
  auto body = receive_and_decode(http, file, position, app, content, decoded);
  if (!body) return std::move(body).take_error();
  if (body->received != file.compressed_size) {
    return fail("Patch file " + file.target_entry + " compressed size mismatch: expected " +
                std::to_string(file.compressed_size) + " bytes, got " +
                std::to_string(body->received) + " bytes from " + file.url + " (content-type: " +
                (body->content_type.empty() ? "unknown" : body->content_type) + ").");
  }
  if (!expected_digest_matches(file.compressed_sha256, body->digest.finish_hex())) {
    return fail("Patch file " + file.target_entry + " failed compressed SHA-256 verification.");
  }

  if (decoded.error) {
    return fail("Failed to decompress patch file " + file.target_entry + ": " + *decoded.error);
  }
  if (content.size() != file.size) {
    return fail("Patch file " + file.target_entry + " decompressed size mismatch.");
  }
  if (!expected_digest_matches(file.sha256, decoded.digest.finish_hex())) {
    return fail("Patch file " + file.target_entry + " failed SHA-256 verification.");
  }

  LAUNCHER_TRY(write_staged_file(stage_dir, file.file_key, content));
  emit_game_patch_progress(
      app, "downloaded", "Downloaded " + file.original_path, file,
      {position.index, position.count, file.compressed_size, file.compressed_size,
       saturating_add(position.done, file.compressed_size), position.total});
  return {};
}

}  // namespace

Result<void> download_patch_files_from_list(const LauncherState& state,
                                            const std::filesystem::path& client_folder,
                                            const std::vector<LauncherPatchFile>& files,
                                            std::uint32_t target_version, AppHandle* app) {
  const std::filesystem::path stage_dir = game_patch_stage_dir(client_folder, target_version);
  std::error_code error;
  std::filesystem::create_directories(stage_dir, error);
  if (error) {
    return fail("Failed to create patch staging directory " + stage_dir.string() + ": " +
                error.message());
  }

  ListPosition position;
  position.count = files.size();
  for (const LauncherPatchFile& file : files) {
    position.total = saturating_add(position.total, file.compressed_size);
  }
  std::string content;
  for (const LauncherPatchFile& file : files) {
    LAUNCHER_TRY(stage_patch_file(state.http_client, stage_dir, file, position, app, content));
    position.done = saturating_add(position.done, file.compressed_size);
    ++position.index;
  }
  return {};
}

}  // namespace launcher
