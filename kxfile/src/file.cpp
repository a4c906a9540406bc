#include "kxfile/file.hpp"

#include <algorithm>
#include <array>
#include <cstring>

namespace kxfile {
namespace {

std::uint32_t read_u32_le(std::span<const std::uint8_t> bytes) {
  return static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
         static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
}

void append_u32_le(std::vector<std::uint8_t>& out, std::uint32_t value) {
  for (int shift = 0; shift < 32; shift += 8)
    out.push_back(static_cast<std::uint8_t>(value >> shift));
}

// XORs `length` bytes of `data` with as many bytes of `key`, a word at a time; memcpy keeps
// the loads legal at any alignment and compiles to plain moves.
void xor_run(std::uint8_t* data, const std::uint8_t* key, std::size_t length) {
  std::size_t i = 0;
  for (; i + sizeof(std::uint64_t) <= length; i += sizeof(std::uint64_t)) {
    std::uint64_t word = 0;
    std::uint64_t key_word = 0;
    std::memcpy(&word, data + i, sizeof word);
    std::memcpy(&key_word, key + i, sizeof key_word);
    word ^= key_word;
    std::memcpy(data + i, &word, sizeof word);
  }
  for (; i < length; ++i) data[i] ^= key[i];
}

// A key this short would leave the word loop little to do per run, so it is repeated into a
// longer pattern first; whole repetitions keep the key position of every byte unchanged.
constexpr std::size_t kShortKeyLength = 64;
constexpr std::size_t kPatternCapacity = 512;

}  // namespace

void cipher(std::span<std::uint8_t> data, std::optional<ByteView> key) {
  ByteView pattern = key ? *key : ByteView(builtin_key());
  if (data.empty() || pattern.empty()) return;
  std::array<std::uint8_t, kPatternCapacity> repeated;  // NOLINT: filled before use
  if (pattern.size() < kShortKeyLength) {
    const std::size_t copies = kPatternCapacity / pattern.size();
    for (std::size_t c = 0; c < copies; ++c) {
      std::copy(pattern.begin(), pattern.end(), repeated.begin() + c * pattern.size());
    }
    pattern = ByteView(repeated.data(), copies * pattern.size());
  }
  // Runs of one pattern length each start at key position 0, so no byte needs a modulo.
  for (std::size_t start = 0; start < data.size(); start += pattern.size()) {
    xor_run(data.data() + start, pattern.data(), std::min(pattern.size(), data.size() - start));
  }
}

void cipher(std::span<char> data, std::optional<ByteView> key) {
  cipher(std::span<std::uint8_t>(reinterpret_cast<std::uint8_t*>(data.data()), data.size()), key);
}

KXResult<std::vector<IndexFile>> parse_index(std::span<std::uint8_t> data,
                                             std::optional<ByteView> key) {
  if (data.empty()) return KXError::InvalidLength;
  if (!key || !key->empty()) cipher(data, key);

  // Counting first costs one byte read per record and spares the list its regrowth, which
  // moved every record again at each doubling.
  std::size_t count = 0;
  for (std::size_t position = 0; position < data.size();
       position += kIndexRecordFixedLength + data[position]) {
    ++count;
  }
  std::vector<IndexFile> records;
  records.reserve(count);
  std::size_t position = 0;
  while (position < data.size()) {
    const std::uint8_t name_len = data[position];
    if (data.size() - position < kIndexRecordFixedLength + name_len) return KXError::Unknown;
    const auto name = data.subspan(position + 1, name_len);
    const auto numbers = data.subspan(position + 1 + name_len, 8);
    records.push_back(IndexFile{
        .name = std::string(reinterpret_cast<const char*>(name.data()), name.size()),
        .offset = read_u32_le(numbers.first(4)),
        .size = read_u32_le(numbers.last(4)),
        .name_len = name_len,
    });
    position += kIndexRecordFixedLength + name_len;
  }
  return records;
}

bool append_index_record(std::vector<std::uint8_t>& out, const IndexFile& record) {
  if (record.name.size() > kMaxIndexNameLength) return false;
  out.push_back(static_cast<std::uint8_t>(record.name.size()));
  out.insert(out.end(), record.name.begin(), record.name.end());
  append_u32_le(out, record.offset);
  append_u32_le(out, record.size);
  return true;
}

bool is_decrypted(std::string_view name,
                  std::optional<std::span<const std::string_view>> extensions) {
  const auto list =
      extensions ? *extensions : std::span<const std::string_view>(builtin_plain_extensions());
  for (const std::string_view extension : list)
    if (name.ends_with(extension)) return true;
  return false;
}

}  // namespace kxfile
