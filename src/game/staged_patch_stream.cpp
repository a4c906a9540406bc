/*
 * Reads a staged patch file in chunks, first to verify it and later to write it into a pack, with
 * one shared loop that hashes what it reads. Verification compares size and digest and returns a
 * StagedContent holding what the write needs. The write reads the file anew, enciphers the chunks
 * if required, and checks length and digest once more, so a file changed in between is noticed.
 */
#include "game/staged_patch_stream.hpp"

#include <limits>
#include <span>
#include <vector>

#include "kxfile/file.hpp"
#include "kxfile/name.hpp"
#include "lib/sha256.hpp"
#include "lib/text_excerpt.hpp"

namespace launcher {
namespace {

namespace fs = std::filesystem;

// A multiple of the cipher's 256-byte key, so every chunk starts at key position 0 exactly as
// the content's first byte does.
constexpr std::size_t kChunkSize = 1 << 20;

Error read_failure(const fs::path& path, const std::error_code& error) {
  return fail("Failed to read staged patch file " + path.string() + ": " + error.message());
}

struct Streamed {
  std::uint64_t length = 0;
  std::string digest;
  bool longer = false;  // the file holds more than the limit
};

// Streams at most `limit` bytes of the file through `each_chunk`, giving their length and
// digest, and whether the file goes on beyond them.
template <class EachChunk>
Result<Streamed> stream(const fs::path& path, std::uint64_t limit, EachChunk&& each_chunk) {
  BinaryFile file;
  if (auto error = BinaryFile::open(path, BinaryFile::Mode::read, file)) {
    return read_failure(path, error);
  }
  std::vector<char> chunk(kChunkSize);
  Sha256Stream digest;
  Streamed streamed;
  for (;;) {
    // One byte past the limit is asked for, to learn whether the file ends there.
    const std::uint64_t room = limit - streamed.length;
    // With a limit of 10 the first read asks for 11 bytes. If it gets 10, the next asks for 1, and
    // getting 0 shows that the file ends at the limit. The extra byte always fits, because room is
    // then smaller than the chunk.
    const std::size_t wanted =
        room < chunk.size() ? static_cast<std::size_t>(room) + 1 : chunk.size();
    std::size_t got = 0;
    if (auto error = file.read(chunk.data(), wanted, got)) return read_failure(path, error);
    if (got == 0) break;
    // The chunk that crosses the limit is dropped whole, neither hashed nor passed on, so the
    // callback never receives more than `limit` bytes.
    if (got > room) {
      streamed.longer = true;
      break;
    }
    // The hash must come before the callback, which may encipher the chunk in place; the expected
    // digest is that of the staged bytes.
    digest.update(std::string_view(chunk.data(), got));
    streamed.length += got;
    LAUNCHER_TRY(each_chunk(std::span<char>(chunk.data(), got)));
  }
  streamed.digest = digest.finish_hex();
  return streamed;
}

Error digest_mismatch(const StagedContent& content) {
  return fail("Staged patch file " + excerpt(content.original_path) +
              " failed SHA-256 verification.");
}

}  // namespace

// Changes only A to Z, whatever the locale; other bytes, such as those of UTF-8 letters, stay as
// they are.
std::string ascii_lower(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return lower;
}

Result<StagedContent> verify_staged_content(const fs::path& stage_dir,
                                            const LauncherPatchFile& file) {
  StagedContent content{stage_dir / file.file_key, file.original_path, file.size, file.sha256,
                        !kxfile::is_decrypted(ascii_lower(file.original_path))};
  // With the largest limit the whole file is read, so a file that is too long is reported with its
  // real length.
  auto read = stream(content.path, std::numeric_limits<std::uint64_t>::max(),
                     [](std::span<char>) -> Result<void> { return {}; });
  if (!read) return std::move(read).take_error();
  if (read->length != file.size) {
    return fail("Staged patch file " + excerpt(file.original_path) + " size mismatch: expected " +
                std::to_string(file.size) + " bytes, got " + std::to_string(read->length) +
                " bytes.");
  }
  if (!expected_digest_matches(file.sha256, read->digest)) return digest_mismatch(content);
  return content;
}

Result<void> write_staged_content(const StagedContent& content, BinaryFile& pack,
                                  const fs::path& pack_path) {
  auto written = stream(content.path, content.size, [&](std::span<char> chunk) -> Result<void> {
    if (content.encipher) kxfile::cipher(chunk);
    if (auto error = pack.write(chunk.data(), chunk.size())) {
      return fail("Failed to write " + excerpt(content.original_path) + " into " +
                  pack_path.string() + ": " + error.message());
    }
    return {};
  });
  if (!written) return std::move(written).take_error();
  // This verdict comes after the chunks were written, so on a mismatch the pack already holds
  // bytes of this content and the caller must not count them as valid.
  if (written->longer || written->length != content.size ||
      !expected_digest_matches(content.sha256, written->digest)) {
    return digest_mismatch(content);
  }
  return {};
}

}  // namespace launcher
