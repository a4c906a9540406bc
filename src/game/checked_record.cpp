/*
 * Writes and reads records whose last line is a SHA-256 of the text before it. Writing goes
 * through a synced temporary file that then replaces the record. Reading bounds the size, finds
 * the last line, checks its form and then its digest, and reports a failed check as damage rather
 * than as an error.
 */
#include "game/checked_record.hpp"

#include <algorithm>

#include "game/binary_file.hpp"
#include "game/file_bytes.hpp"
#include "game/file_swap.hpp"
#include "lib/sha256.hpp"

namespace launcher {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kDigestPrefix = "sha256 ";
constexpr std::size_t kDigestLength = 64;

bool lower_hex(std::string_view text) {
  return std::all_of(text.begin(), text.end(),
                     [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

CheckedRecord damaged(std::string why) { return CheckedRecord{{}, std::move(why)}; }

}  // namespace

fs::path checked_record_temp_path(const fs::path& path) {
  // The same folder keeps the temporary file on the record's file system, where a rename can
  // replace the record.
  return path.parent_path() / (path.filename().string() + ".tmp");
}

Result<void> write_checked_record(const fs::path& path, std::string_view body, FileOps& ops) {
  // A non-empty body must end in a line break: the reader looks for the digest at the start of the
  // last line, and would otherwise find body text there and call the record damaged.
  const std::string text =
      std::string(body) + std::string(kDigestPrefix) + sha256_bytes_hex(body) + "\n";
  const fs::path temp = checked_record_temp_path(path);
  auto written = write_new_file_synced(temp, text);
  if (written) written = replace_file_with_temp(path, temp, ops);
  if (!written) {
    (void)ops.remove(temp);
    return std::move(written).take_error();
  }
  return {};
}

Result<CheckedRecord> read_checked_record(const fs::path& path, std::uintmax_t max_bytes) {
  // A pipe, socket, device or link at the name is no record of ours: opening one must neither wait
  // on it nor reach what it points at, and nothing is read past the cap.
  BinaryFile file;
  if (auto error = BinaryFile::open(path, BinaryFile::Mode::read_plain, file)) {
    if (error == std::errc::invalid_argument) return damaged("it is not a plain file");
    return fail(error.message());
  }
  // The one extra byte tells a file of exactly max_bytes from a longer one without reading the
  // rest.
  std::string text(static_cast<std::size_t>(max_bytes) + 1, '\0');
  std::size_t got = 0;
  if (auto error = file.read(text.data(), text.size(), got)) return fail(error.message());
  if (got > max_bytes) {
    // If the seek to the end fails, the message still has the number of bytes read.
    std::uint64_t size = got;
    (void)file.seek_end(size);
    return damaged("it holds " + std::to_string(size) + " bytes, more than a record ever does");
  }
  text.resize(got);
  if (text.empty()) return damaged("it is empty");
  // The digest line is the last, and ends the file with its line break.
  const std::size_t line = text.size() < 2 ? std::string::npos : text.rfind('\n', text.size() - 2);
  // Without an earlier line break the whole file is taken as the digest line, which leaves an
  // empty body.
  const std::size_t digest_at = line == std::string::npos ? 0 : line + 1;
  const std::string last = text.substr(digest_at);
  if (last.size() != kDigestPrefix.size() + kDigestLength + 1 || !last.starts_with(kDigestPrefix) ||
      last.back() != '\n' ||
      !lower_hex(std::string_view(last).substr(kDigestPrefix.size(), kDigestLength))) {
    return damaged("it does not end in its digest");
  }
  text.resize(digest_at);
  if (last.compare(kDigestPrefix.size(), kDigestLength, sha256_bytes_hex(text)) != 0) {
    return damaged("its digest does not match its content");
  }
  return CheckedRecord{std::move(text), {}};
}

}  // namespace launcher
