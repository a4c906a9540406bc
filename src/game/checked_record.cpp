#include "game/checked_record.hpp"

#include <algorithm>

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
  return path.parent_path() / (path.filename().string() + ".tmp");
}

Result<void> write_checked_record(const fs::path& path, std::string_view body, FileOps& ops) {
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
  std::error_code error;
  const auto size = fs::file_size(path, error);
  if (!error && size > max_bytes) {
    return damaged("it holds " + std::to_string(size) + " bytes, more than a record ever does");
  }
  auto text = read_file_bytes(path);
  if (!text) return std::move(text).take_error();
  if (text->empty()) return damaged("it is empty");
  // The digest line is the last, and ends the file with its line break.
  const std::size_t line =
      text->size() < 2 ? std::string::npos : text->rfind('\n', text->size() - 2);
  const std::size_t digest_at = line == std::string::npos ? 0 : line + 1;
  const std::string last = text->substr(digest_at);
  if (last.size() != kDigestPrefix.size() + kDigestLength + 1 || !last.starts_with(kDigestPrefix) ||
      last.back() != '\n' ||
      !lower_hex(std::string_view(last).substr(kDigestPrefix.size(), kDigestLength))) {
    return damaged("it does not end in its digest");
  }
  text->resize(digest_at);
  if (last.compare(kDigestPrefix.size(), kDigestLength, sha256_bytes_hex(*text)) != 0) {
    return damaged("its digest does not match its content");
  }
  return CheckedRecord{std::move(*text), {}};
}

}  // namespace launcher
