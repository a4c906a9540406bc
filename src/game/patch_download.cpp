#include "game/patch_download.hpp"

#include <algorithm>
#include <atomic>
#include <functional>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <utility>

#include "game/chunk_queue.hpp"
#include "game/patch_stage.hpp"
#include "game/saturating_add.hpp"
#include "game/sha256_digest.hpp"
#include "game/staged_file_write.hpp"
#include "game/zstd_decompress.hpp"
#include "http/http_client.hpp"
#include "lib/text_excerpt.hpp"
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

// The body of one patch file as it arrived: bytes up to its listed compressed size are
// digested and decoded; the first byte past it ends the transfer.
struct ReceivedBody {
  std::uint64_t received = 0;
  Sha256Stream digest;
  std::string content_type;
};

// While the body arrives, a second thread decodes what came so far, digests the content and
// writes it to the staged file; the receiving thread only queues, digests the compressed bytes
// and reports. For a large file a third thread digests and writes, which takes the content's
// digest off the decoder's path; for a small one the extra thread would cost more than it saves.
struct DecodedContent {
  std::optional<std::string> decode_error;  // the decompressor's first failure
  std::optional<std::string> write_error;   // the staged file's, a complete message
  Sha256Stream digest;
  // Set when the content can no longer be staged (more of it than listed, or a failed write):
  // the decoder then stops and the receiver ends the transfer at its next chunk.
  std::atomic<bool> stop_body{false};
};

// Up to this many bytes wait in each queue (received for the decoder, decoded for the stager)
// before the thread that fills it waits.
constexpr std::size_t kQueueBytes = std::size_t{4} << 20;
// Files listed with at least this much content are staged by a thread of their own.
constexpr std::uint64_t kStagingThreadBytes = std::uint64_t{1} << 20;

// Digests one piece of content and writes it to the staged file; false once a write failed.
bool stage_piece(std::string_view piece, StagedFileWriter& staged, DecodedContent& decoded) {
  if (decoded.write_error) return false;
  decoded.digest.update(piece);
  auto written = staged.write(piece);
  if (!written) {
    decoded.write_error = written.error();
    decoded.stop_body = true;
  }
  return written.ok();
}

// Decodes the received chunks and stages the content, or queues it to `content` (closed when
// the input ends) where a staging thread takes it.
void decode_content(ChunkQueue& received, ZstdStreamDecoder& decoder, ChunkQueue* content,
                    StagedFileWriter& staged, DecodedContent& decoded) {
  auto hand_on = [&](std::string_view piece) {
    if (content == nullptr) return stage_piece(piece, staged, decoded);
    content->push(piece);
    return !decoded.stop_body;
  };
  std::string chunk;
  while (received.pop(chunk)) {
    if (!decoded.decode_error) {
      try {
        if (auto fed = decoder.feed(chunk, hand_on); !fed) decoded.decode_error = fed.error();
      } catch (const std::exception& error) {
        decoded.decode_error = error.what();
      }
      if (decoder.overflowed()) decoded.stop_body = true;
    }
    // Input after a failure is still taken, so the receiver never waits on a full queue.
    received.recycle(std::move(chunk));
  }
  // After a failed write this may add a cut-short frame's error, which the write's outranks.
  if (!decoded.decode_error) {
    if (auto finished = decoder.finish(); !finished) decoded.decode_error = finished.error();
  }
  if (content != nullptr) content->close();
}

void stage_content(ChunkQueue& content, StagedFileWriter& staged, DecodedContent& decoded) {
  std::string piece;
  while (content.pop(piece)) {
    stage_piece(piece, staged, decoded);
    // Content after a failure is still taken, so the decoder never waits on a full queue.
    content.recycle(std::move(piece));
  }
}

std::string compressed_size_mismatch(const LauncherPatchFile& file, const std::string& got,
                                     const std::string& content_type) {
  return "Patch file " + excerpt(file.target_entry) + " compressed size mismatch: expected " +
         std::to_string(file.compressed_size) + " bytes, got " + got + " bytes from " +
         excerpt(file.url) +
         " (content-type: " + (content_type.empty() ? "unknown" : excerpt(content_type)) + ").";
}

Result<ReceivedBody> receive_patch_file(const HttpClient& http, const LauncherPatchFile& file,
                                        const ListPosition& position, AppHandle* app,
                                        ChunkQueue& queue, const std::atomic<bool>& stop_body) {
  const std::string downloading = "Downloading " + file.original_path;
  HttpRequest request;
  request.url = file.url;
  request.headers.push_back({"accept-encoding", "identity"});

  ReceivedBody body;
  bool head_arrived = false;
  // Set when the transfer was ended here: its message is the one to report, unchanged.
  bool ended_here = false;
  auto end_here = [&](std::string message) -> Result<void> {
    ended_here = true;
    return fail(std::move(message));
  };
  auto on_head = [&](const HttpResponseHead& head) -> Result<void> {
    head_arrived = true;
    body.content_type = content_type_of(head);
    if (!head.success()) {
      return end_here("Patch file " + excerpt(file.target_entry) + " download failed with status " +
                      status_with_reason(head.status));
    }
    emit_game_patch_progress(
        app, "downloading", downloading, file,
        {position.index, position.count, 0, file.compressed_size, position.done, position.total});
    return {};
  };
  auto on_chunk = [&](std::string_view chunk) -> Result<void> {
    // The decoding or staging thread has the reason; the caller reports it.
    if (stop_body) return end_here("");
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
    // A body longer than listed fails whatever follows, so nothing more of it is taken.
    if (body.received > file.compressed_size) {
      return end_here(compressed_size_mismatch(
          file, "more than " + std::to_string(file.compressed_size), body.content_type));
    }
    return {};
  };

  Result<void> sent = http.send_streaming(request, on_head, on_chunk);
  if (!sent) {
    if (ended_here) return std::move(sent).take_error();
    if (!head_arrived) {
      return fail("Failed to download patch file " + excerpt(file.target_entry) + ": " +
                  sent.error());
    }
    return fail("Failed while downloading patch file " + excerpt(file.target_entry) + ": " +
                sent.error());
  }
  return body;
}

// Receives the body on this thread while a second one decodes it and, for a large file, a third
// stages the content; all are done on return.
Result<ReceivedBody> receive_and_stage(const HttpClient& http, const LauncherPatchFile& file,
                                       const ListPosition& position, AppHandle* app,
                                       ZstdStreamDecoder& decoder, StagedFileWriter& staged,
                                       DecodedContent& decoded) {
  ChunkQueue received(kQueueBytes);
  std::optional<ChunkQueue> content;
  if (file.size >= kStagingThreadBytes) content.emplace(kQueueBytes);
  ChunkQueue* queued_content = content ? &*content : nullptr;
  std::thread staging;
  std::thread decoding;
  try {
    if (content) {
      staging = std::thread(stage_content, std::ref(*content), std::ref(staged), std::ref(decoded));
    }
    decoding = std::thread(decode_content, std::ref(received), std::ref(decoder), queued_content,
                           std::ref(staged), std::ref(decoded));
  } catch (const std::system_error& error) {
    if (content) content->close();
    if (staging.joinable()) staging.join();
    return fail("Failed to download patch file " + excerpt(file.target_entry) + ": " +
                error.what());
  }
  auto body = receive_patch_file(http, file, position, app, received, decoded.stop_body);
  received.close();
  decoding.join();
  if (staging.joinable()) staging.join();
  return body;
}

Result<void> stage_patch_file(const HttpClient& http, const std::filesystem::path& stage_dir,
                              const LauncherPatchFile& file, const ListPosition& position,
                              AppHandle* app) {
  if (file.compression != "zstd") {
    return fail("Unsupported patch compression '" + excerpt(file.compression) + "' for " +
                excerpt(file.target_entry) + ".");
  }
  if (!is_plain_file_name(file.file_key)) {
    return fail("Patch file " + excerpt(file.target_entry) + " has file key '" +
                excerpt(file.file_key) + "', which is not a plain file name.");
  }

  auto staged = StagedFileWriter::create(stage_dir, file.file_key);
  LAUNCHER_TRY(staged);
  ZstdStreamDecoder decoder(file.size);
  DecodedContent decoded;
  auto body = receive_and_stage(http, file, position, app, decoder, *staged, decoded);
  // What ended the transfer early comes first: the body was not taken whole.
  if (decoded.write_error) return fail(*decoded.write_error);
  if (decoder.overflowed()) {
    return fail("Patch file " + excerpt(file.target_entry) + " decompressed size mismatch.");
  }
  if (!body) return std::move(body).take_error();
  if (body->received != file.compressed_size) {
    return fail(compressed_size_mismatch(file, std::to_string(body->received), body->content_type));
  }
  if (!expected_digest_matches(file.compressed_sha256, body->digest.finish_hex())) {
    return fail("Patch file " + excerpt(file.target_entry) +
                " failed compressed SHA-256 verification.");
  }

  if (decoded.decode_error) {
    return fail("Failed to decompress patch file " + excerpt(file.target_entry) + ": " +
                *decoded.decode_error);
  }
  if (decoder.decoded() != file.size) {
    return fail("Patch file " + excerpt(file.target_entry) + " decompressed size mismatch.");
  }
  if (!expected_digest_matches(file.sha256, decoded.digest.finish_hex())) {
    return fail("Patch file " + excerpt(file.target_entry) + " failed SHA-256 verification.");
  }

  LAUNCHER_TRY(staged->finish());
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
  auto stage_dir = create_game_patch_stage_dir(client_folder, target_version);
  LAUNCHER_TRY(stage_dir);

  ListPosition position;
  position.count = files.size();
  for (const LauncherPatchFile& file : files) {
    position.total = saturating_add(position.total, file.compressed_size);
  }
  for (const LauncherPatchFile& file : files) {
    LAUNCHER_TRY(stage_patch_file(state.http_client, *stage_dir, file, position, app));
    position.done = saturating_add(position.done, file.compressed_size);
    ++position.index;
  }
  return {};
}

}  // namespace launcher
