// Entry names: which pack file holds an entry, and the reversible file-name
// codec. Pure functions over the read-only built-in tables; safe to call from
// any number of threads.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "kxfile/builtin.hpp"
#include "kxfile/error.hpp"

namespace kxfile {

// The pack number, 1 to 8, of the entry named `name` (UTF-8): a 31-based
// hash over the bytes of the name's full Unicode lower-case form.
std::uint8_t get_file_no(std::string_view name);

// Encodes a name of at least 4 bytes; the result has two more bytes than the
// lower-cased name. Absent `alphabet` or `table` means the built-in one. A
// caller-supplied alphabet needs at least 33 symbols (InvalidLength otherwise).
KXResult<std::string> encode_file_name(std::string_view name,
                                       std::optional<ByteView> alphabet = std::nullopt,
                                       std::optional<ByteView> table = std::nullopt);

// Reverses encode_file_name (absent `table` means the built-in decoding
// table). With `detect`, a name ending in ".ogg" or whose first character is
// not its checksum symbol is returned unchanged.
KXResult<std::string> decode_file_name(std::string_view name,
                                       std::optional<ByteView> alphabet = std::nullopt,
                                       std::optional<ByteView> table = std::nullopt,
                                       bool detect = false);

}  // namespace kxfile
