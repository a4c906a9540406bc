// The archive format's built-in constants. They are part of the file format
// that the game client and every reader of its archive share, so they never
// change. Read-only static data: safe from any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace kxfile {

using ByteView = std::span<const std::uint8_t>;

// The XOR key of the index, of enciphered entry contents and of the local
// patch record.
std::span<const std::uint8_t, 256> builtin_key();

// File types whose entries are stored plain: three lower-case letters, no dot.
std::span<const std::string_view, 6> builtin_plain_extensions();

// The name codec's 84 printable ASCII symbols; positions 1 to 32 are the
// depth symbols.
std::span<const std::uint8_t, 84> builtin_alphabet();

// Indexed by a 7-bit character code: a permutation of the admissible
// characters (printable ASCII, blank included); every other code maps to 0.
std::span<const std::uint8_t, 128> builtin_encoding_table();

// The inverse of the encoding table on the admissible characters, 0 elsewhere.
std::span<const std::uint8_t, 128> builtin_decoding_table();

}  // namespace kxfile
