#include "game/staged_patch_stream.hpp"

#include <span>
#include <vector>

#include "kxfile/file.hpp"
#include "kxfile/name.hpp"
#include "lib/sha256.hpp"

namespace launcher {
namespace {

namespace fs = std::filesystem;

// A multiple of the cipher's 256-byte key, so every chunk starts at key position 0 exactly as
// the content's first byte does.
constexpr std::size_t kChunkSize = 1 << 20;

Error read_failure(const fs::path& path, const std::error_code& error) {
  return fail("Failed to read staged patch file " + path.string() + ": " + error.message());
}

// Streams the file through `each_chunk`, giving its length and digest.
template <class EachChunk>
Result<std::pair<std::uint64_t, std::string>> stream(const fs::path& path, EachChunk&& each_chunk) {
  BinaryFile file;
  if (auto error = BinaryFile::open(path, BinaryFile::Mode::read, file)) {
    return read_failure(path, error);
  }
  std::vector<char> chunk(kChunkSize);
  Sha256Stream digest;
  std::uint64_t length = 0;
  for (;;) {
    std::size_t got = 0;
    if (auto error = file.read(chunk.data(), chunk.size(), got)) return read_failure(path, error);
    if (got == 0) break;
    digest.update(std::string_view(chunk.data(), got));
    length += got;
    LAUNCHER_TRY(each_chunk(std::span<char>(chunk.data(), got)));
  }
  return std::pair{length, digest.finish_hex()};
}

Error digest_mismatch(const StagedContent& content) {
  return fail("Staged patch file " + content.original_path + " failed SHA-256 verification.");
}

}  // namespace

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
  auto read = stream(content.path, [](std::span<char>) -> Result<void> { return {}; });
  if (!read) return std::move(read).take_error();
  if (read->first != file.size) {
    return fail("Staged patch file " + file.original_path + " size mismatch: expected " +
                std::to_string(file.size) + " bytes, got " + std::to_string(read->first) +
                " bytes.");
  }
  if (!expected_digest_matches(file.sha256, read->second)) return digest_mismatch(content);
  return content;
}

Result<void> write_staged_content(const StagedContent& content, BinaryFile& pack,
                                  const fs::path& pack_path) {
  auto written = stream(content.path, [&](std::span<char> chunk) -> Result<void> {
    if (content.encipher) kxfile::cipher(chunk);
    if (auto error = pack.write(chunk.data(), chunk.size())) {
      return fail("Failed to write " + content.original_path + " into " + pack_path.string() +
                  ": " + error.message());
    }
    return {};
  });
  if (!written) return std::move(written).take_error();
  if (written->first != content.size || !expected_digest_matches(content.sha256, written->second)) {
    return digest_mismatch(content);
  }
  return {};
}

}  // namespace launcher
