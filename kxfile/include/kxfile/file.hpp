// The game archive's index records and cipher. The index "data.000" is a run
// of records (length byte n, n name bytes, offset and size as 32-bit
// little-endian) enciphered as a whole with `cipher`. Pure functions over the
// caller's buffers; safe to call from any number of threads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "kxfile/builtin.hpp"
#include "kxfile/error.hpp"

namespace kxfile {

// One index record. `name` holds the raw name bytes (not necessarily UTF-8);
// `name_len` is the length byte as read.
struct IndexFile {
  std::string name;
  std::uint32_t offset = 0;
  std::uint32_t size = 0;
  std::uint8_t name_len = 0;

  bool operator==(const IndexFile&) const = default;
};

// The longest name an index record can hold, and a record's size without it.
inline constexpr std::size_t kMaxIndexNameLength = 255;
inline constexpr std::size_t kIndexRecordFixedLength = 9;

// Deciphers `data` in place (built-in key when `key` is absent, not at all
// when it is present but empty), then splits it into records in file order.
// An empty buffer gives InvalidLength; a record running past the end gives
// Unknown and no records. The buffer stays deciphered whatever the result.
KXResult<std::vector<IndexFile>> parse_index(std::span<std::uint8_t> data,
                                             std::optional<ByteView> key = std::nullopt);

// XORs byte i of `data` with key byte (i mod key length), i counted from the
// buffer's first byte; the built-in key when `key` is absent. Enciphers and
// deciphers alike. An empty buffer or key leaves the data unchanged.
void cipher(std::span<std::uint8_t> data, std::optional<ByteView> key = std::nullopt);
void cipher(std::span<char> data, std::optional<ByteView> key = std::nullopt);

// Appends `record` in the index layout to `out`, the length byte being the
// byte length of `name` (`name_len` is not consulted). A name longer than
// kMaxIndexNameLength cannot be stored: returns false and appends nothing.
[[nodiscard]] bool append_index_record(std::vector<std::uint8_t>& out, const IndexFile& record);

// True when an entry named `name` is stored plain: one of `extensions` (the
// built-in list when absent) is a byte-for-byte suffix of the name. Case
// matters and no dot is implied; an empty extension matches every name.
bool is_decrypted(std::string_view name,
                  std::optional<std::span<const std::string_view>> extensions = std::nullopt);

}  // namespace kxfile
