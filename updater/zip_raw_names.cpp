#include "updater/zip_raw_names.hpp"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "updater/package_rules.hpp"
#include "updater/zip_entry_path.hpp"

namespace updater {
namespace {

constexpr std::uint32_t kEndOfDirectory = 0x06054b50;
constexpr std::uint32_t kZip64Locator = 0x07064b50;
constexpr std::uint32_t kZip64EndOfDirectory = 0x06064b50;
constexpr std::uint32_t kDirectoryEntry = 0x02014b50;
constexpr std::uint16_t kUnicodePathField = 0x7075;
constexpr std::uint32_t kLocalHeader = 0x04034b50;
constexpr std::uint16_t kZip64Field = 0x0001;
constexpr std::size_t kLocalHeaderSize = 30;
constexpr std::uint64_t kSeeZip64 = 0xffffffff;
constexpr std::size_t kEndRecordSize = 22;
constexpr std::size_t kEntryHeaderSize = 46;
constexpr std::size_t kLocatorSize = 20;
constexpr std::size_t kLongestComment = 0xffff;
// Offsets a `long` holds everywhere: an update package is far smaller than 2 GiB.
constexpr std::uint64_t kLargestOffset = 0x7fffffff;

// Little-endian numbers inside a byte buffer; 0 past its end.
std::uint64_t number(const std::string& bytes, std::size_t at, std::size_t width) {
  if (at + width > bytes.size()) return 0;
  std::uint64_t value = 0;
  for (std::size_t i = width; i-- > 0;)
    value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
  return value;
}

std::optional<std::string> read_at(std::FILE* file, std::uint64_t offset, std::uint64_t size) {
  if (size > kLargestOffset) return std::nullopt;
  std::string bytes(size, '\0');
  if (offset > kLargestOffset) return std::nullopt;
  if (std::fseek(file, static_cast<long>(offset), SEEK_SET) != 0) return std::nullopt;
  if (std::fread(bytes.data(), 1, bytes.size(), file) != bytes.size()) return std::nullopt;
  return bytes;
}

struct Directory {
  std::uint64_t offset = 0;
  std::uint64_t size = 0;
  bool operator==(const Directory&) const = default;
};

// A directory an end record at `end_at` could name: it lies before that record and starts with
// an entry (or is empty). The ZIP library accepts no other.
bool plausible(std::FILE* file, const Directory& directory, std::uint64_t end_at) {
  if (directory.offset > end_at || directory.size > end_at - directory.offset) return false;
  if (directory.size == 0) return true;
  auto start = read_at(file, directory.offset, 4);
  return start && number(*start, 0, 4) == kDirectoryEntry;
}

struct EndRecords {
  std::vector<Directory> directories;
  // The most entries any end record claims, this disk's count or the total.
  std::uint64_t most_entries = 0;
};

// Every directory that an end record in the tail names, by its 32-bit fields and, when a 64-bit
// locator stands before it, by the 64-bit record too: readers differ in which one they take.
EndRecords find_end_records(std::FILE* file) {
  EndRecords found;
  if (std::fseek(file, 0, SEEK_END) != 0) return found;
  const long end = std::ftell(file);
  if (end < static_cast<long>(kEndRecordSize)) return found;
  const auto length = static_cast<std::uint64_t>(end);
  const std::uint64_t tail_size =
      std::min<std::uint64_t>(length, kLocatorSize + kEndRecordSize + kLongestComment);
  auto tail = read_at(file, length - tail_size, tail_size);
  if (!tail) return found;
  auto add = [&](const Directory& directory, std::uint64_t end_at) {
    std::vector<Directory>& directories = found.directories;
    if (plausible(file, directory, end_at) &&
        std::find(directories.begin(), directories.end(), directory) == directories.end()) {
      directories.push_back(directory);
    }
  };
  auto claim = [&](std::uint64_t on_this_disk, std::uint64_t total) {
    found.most_entries = std::max({found.most_entries, on_this_disk, total});
  };
  for (std::size_t at = tail->size() - kEndRecordSize + 1; at-- > 0;) {
    if (number(*tail, at, 4) != kEndOfDirectory) continue;
    const std::uint64_t end_at = length - tail_size + at;
    add({number(*tail, at + 16, 4), number(*tail, at + 12, 4)}, end_at);
    claim(number(*tail, at + 8, 2), number(*tail, at + 10, 2));
    auto locator =
        end_at >= kLocatorSize ? read_at(file, end_at - kLocatorSize, kLocatorSize) : std::nullopt;
    if (!locator || number(*locator, 0, 4) != kZip64Locator) continue;
    auto record = read_at(file, number(*locator, 8, 8), 56);
    if (!record || number(*record, 0, 4) != kZip64EndOfDirectory) continue;
    add({number(*record, 48, 8), number(*record, 40, 8)}, end_at);
    claim(number(*record, 24, 8), number(*record, 32, 8));
  }
  return found;
}

bool holds_nul(const std::string& bytes, std::size_t at, std::size_t size) {
  return std::memchr(bytes.data() + at, '\0', size) != nullptr;
}

// The Unicode path field: a version byte, the CRC-32 of the stored name, then the name.
bool unicode_path_holds_nul(const std::string& entries, std::size_t at, std::size_t size) {
  for (std::size_t field = at; field + 4 <= at + size;) {
    const auto id = number(entries, field, 2);
    const auto length = static_cast<std::size_t>(number(entries, field + 2, 2));
    if (field + 4 + length > at + size) return false;
    if (id == kUnicodePathField && length > 5 && holds_nul(entries, field + 9, length - 5)) {
      return true;
    }
    field += 4 + length;
  }
  return false;
}

// True when a name in `entries`, a central directory's bytes, holds a NUL.
bool directory_holds_nul(const std::string& entries) {
  for (std::size_t at = 0; at + kEntryHeaderSize <= entries.size();) {
    if (number(entries, at, 4) != kDirectoryEntry) return false;
    const auto name_size = static_cast<std::size_t>(number(entries, at + 28, 2));
    const auto extra_size = static_cast<std::size_t>(number(entries, at + 30, 2));
    const auto comment_size = static_cast<std::size_t>(number(entries, at + 32, 2));
    const std::size_t name_at = at + kEntryHeaderSize;
    if (name_at + name_size + extra_size > entries.size()) return false;
    if (holds_nul(entries, name_at, name_size) ||
        unicode_path_holds_nul(entries, name_at + name_size, extra_size)) {
      return true;
    }
    at = name_at + name_size + extra_size + comment_size;
  }
  return false;
}

// The stretch of the archive one record's entry takes: its own header, name, extra field and
// data. The record's name is kept as where it stands in the directory.
struct EntrySpan {
  std::uint64_t start = 0;
  std::uint64_t end = 0;
  std::size_t name_at = 0;
  std::size_t name_size = 0;
};

// The compressed size and header offset of the record at `at`, taken from its 64-bit field
// where the 32-bit ones say so (the field holds, in order, the sizes and offset that do).
void read_zip64_values(const std::string& entries, std::size_t at, std::size_t extra_at,
                       std::size_t extra_size, std::uint64_t& compressed, std::uint64_t& offset) {
  const bool unpacked_there = number(entries, at + 24, 4) == kSeeZip64;
  for (std::size_t field = extra_at; field + 4 <= extra_at + extra_size;) {
    const auto id = number(entries, field, 2);
    const auto length = static_cast<std::size_t>(number(entries, field + 2, 2));
    if (field + 4 + length > extra_at + extra_size) return;
    if (id == kZip64Field) {
      std::size_t value = field + 4 + (unpacked_there ? 8 : 0);
      if (compressed == kSeeZip64 && value + 8 <= field + 4 + length) {
        compressed = number(entries, value, 8);
        value += 8;
      }
      if (offset == kSeeZip64 && value + 8 <= field + 4 + length)
        offset = number(entries, value, 8);
      return;
    }
    field += 4 + length;
  }
}

// Where the entry of the record at `at` lies; its own header is read for the lengths of its
// name and extra field (none when it cannot be read: the ZIP library refuses such an entry).
EntrySpan entry_span(std::FILE* file, const std::string& entries, std::size_t at) {
  EntrySpan span;
  span.name_at = at + kEntryHeaderSize;
  span.name_size = static_cast<std::size_t>(number(entries, at + 28, 2));
  const auto extra_size = static_cast<std::size_t>(number(entries, at + 30, 2));
  std::uint64_t compressed = number(entries, at + 20, 4);
  std::uint64_t offset = number(entries, at + 42, 4);
  read_zip64_values(entries, at, span.name_at + span.name_size, extra_size, compressed, offset);
  std::uint64_t header = kLocalHeaderSize;
  auto local = read_at(file, offset, kLocalHeaderSize);
  if (local && number(*local, 0, 4) == kLocalHeader) {
    header += number(*local, 26, 2) + number(*local, 28, 2);
  }
  // Past kLargestOffset nothing can be read: the span is cut there.
  span.start = std::min(offset, kLargestOffset);
  span.end =
      std::min(kLargestOffset + 1, span.start + header + std::min(compressed, kLargestOffset));
  return span;
}

// The names of two records whose entries overlap in the archive, the one that starts first
// first, or nothing. `entries` is a central directory's bytes, whose records were found whole.
std::optional<std::pair<std::string, std::string>> find_shared_data(std::FILE* file,
                                                                    const std::string& entries) {
  std::vector<EntrySpan> spans;
  for (std::size_t at = 0; at + kEntryHeaderSize <= entries.size();) {
    if (number(entries, at, 4) != kDirectoryEntry) break;
    const std::size_t record_size = kEntryHeaderSize + number(entries, at + 28, 2) +
                                    number(entries, at + 30, 2) + number(entries, at + 32, 2);
    if (at + record_size > entries.size()) break;
    spans.push_back(entry_span(file, entries, at));
    at += record_size;
  }
  // Sorted by start, the directory's order kept among equal starts.
  std::stable_sort(spans.begin(), spans.end(),
                   [](const EntrySpan& a, const EntrySpan& b) { return a.start < b.start; });
  const EntrySpan* furthest = nullptr;
  for (const EntrySpan& span : spans) {
    if (furthest != nullptr && span.start < furthest->end) {
      return std::pair(entries.substr(furthest->name_at, furthest->name_size),
                       entries.substr(span.name_at, span.name_size));
    }
    if (furthest == nullptr || span.end > furthest->end) furthest = &span;
  }
  return std::nullopt;
}

}  // namespace

launcher::Result<void> check_stored_directory(std::FILE* archive) {
  const EndRecords end_records = find_end_records(archive);
  // Before the ZIP library sets aside a record for each entry the end record claims.
  LAUNCHER_TRY(check_entry_count(end_records.most_entries));
  const std::vector<Directory>& directories = end_records.directories;
  if (directories.size() > 1) {
    return launcher::fail("Update package contains more than one central directory");
  }
  if (directories.empty()) return {};
  const auto entries = read_at(archive, directories[0].offset, directories[0].size);
  if (!entries) return {};
  if (directory_holds_nul(*entries)) return launcher::fail(std::string(kInvalidEntryPath));
  // Entries that share data would unpack the same bytes many times over.
  if (auto shared = find_shared_data(archive, *entries)) {
    return launcher::fail("Update package contains entries that share data: " + shared->first +
                          " and " + shared->second);
  }
  return {};
}

}  // namespace updater
