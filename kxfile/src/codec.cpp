#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <utility>

#include "kxfile/name.hpp"
#include "lower_case.hpp"

namespace kxfile {
namespace {

constexpr std::size_t kShortestHash = 4;
constexpr std::size_t kDepthCount = 32;

// Maps `code` through `table` `passes` times.
KXResult<std::uint8_t> substitute(std::uint8_t code, ByteView table, std::size_t passes) {
  // Code 0 is refused because the built-in tables use 0 for characters they do not admit.
  if (code == 0 || code >= table.size()) return KXError::InvalidCharacter;
  for (std::size_t pass = 0; pass < passes; ++pass) {
    if (code >= table.size()) return KXError::InvalidLength;
    code = table[code];
  }
  return code;
}

// Runs the substitution over every byte of `text`; the pass count of each byte
// follows from the plain byte before it, so encoder and decoder agree.
enum class Direction { Encode, Decode };
std::optional<KXError> substitute_all(std::string& text, ByteView table, std::size_t depth,
                                      Direction direction) {
  std::size_t passes = depth;
  for (char& byte : text) {
    const auto code = static_cast<std::uint8_t>(byte);
    auto mapped = substitute(code, table, passes);
    if (!mapped) return mapped.error();
    byte = static_cast<char>(mapped.value());
    // Both directions feed the plain byte forward: the encoder has it before mapping, the decoder
    // only after, so bytes must be handled left to right.
    const std::uint8_t plain = direction == Direction::Encode ? code : mapped.value();
    // Stays within 1 to 32, so each later byte is mapped at least once. With 5 passes and plain
    // 'a' (97): (5 + 1649) % 32 + 1 = 23.
    passes = (passes + 17 * std::size_t{plain}) % kDepthCount + 1;
  }
  return std::nullopt;
}

// Exchanges bytes 0 and 66 % into the text, then 1 and 33 %. Applying it a
// second time undoes it for every length. The positions are computed in
// 32-bit floating point, as the format has always done.
void exchange(std::string& text) {
  const std::size_t length = text.size();
  if (length == 1) return;
  const auto first = static_cast<std::size_t>(static_cast<float>(length) * 0.66f);
  const auto second = static_cast<std::size_t>(static_cast<float>(length) * 0.33f);
  // Length 10 swaps 0 with 6 and 1 with 3. At lengths 2 and 3 both lines swap bytes 0 and 1,
  // leaving the text as it was.
  if (first < length) std::swap(text[0], text[first]);
  if (second < length) std::swap(text[1], text[second]);
}

// Always from the built-in alphabet, whatever alphabet the caller supplies.
char checksum_symbol(std::string_view middle) {
  const auto alphabet = builtin_alphabet();
  std::uint64_t sum = 0;
  for (const char byte : middle) sum += static_cast<std::uint8_t>(byte);
  return static_cast<char>(alphabet[sum % alphabet.size()]);
}

// "abcd" sums to 4 + 17 * 394 + 4 = 6706, giving depth 18. A remainder of 0 becomes 32, so symbol
// 0 never marks a depth.
std::size_t depth_of(std::string_view lowered) {
  std::uint64_t sum = lowered.size();
  for (const char byte : lowered) sum += 17 * std::uint64_t{static_cast<std::uint8_t>(byte)} + 1;
  const std::size_t depth = sum % kDepthCount;
  return depth == 0 ? kDepthCount : depth;
}

}  // namespace

KXResult<std::string> encode_file_name(std::string_view name, std::optional<ByteView> alphabet,
                                       std::optional<ByteView> table) {
  if (name.empty()) return KXError::NoHash;
  if (name.size() < kShortestHash) return KXError::InvalidLength;
  const ByteView symbols = alphabet ? *alphabet : ByteView(builtin_alphabet());
  const ByteView codes = table ? *table : ByteView(builtin_encoding_table());

  std::string text = lower_case(name);
  const std::size_t depth = depth_of(text);
  if (auto failure = substitute_all(text, codes, depth, Direction::Encode)) return *failure;
  exchange(text);
  // Tested against this name's depth, so a shorter alphabet fails only for names whose depth it
  // cannot express.
  if (depth >= symbols.size()) return KXError::InvalidLength;

  std::string encoded;
  encoded.reserve(text.size() + 2);
  encoded += checksum_symbol(text);
  encoded += text;
  encoded += static_cast<char>(symbols[depth]);
  return encoded;
}

KXResult<std::string> decode_file_name(std::string_view name, std::optional<ByteView> alphabet,
                                       std::optional<ByteView> table, bool detect) {
  if (name.empty()) return KXError::NoHash;
  if (name.size() < kShortestHash) return KXError::InvalidLength;
  const std::string_view middle = name.substr(1, name.size() - 2);
  // The checksum covers the bytes as stored, so it can be compared before anything is undone.
  // Without `detect` a mismatch is not reported.
  if (detect && (name.ends_with(".ogg") || name.front() != checksum_symbol(middle)))
    return std::string(name);

  const ByteView symbols = alphabet ? *alphabet : ByteView(builtin_alphabet());
  const ByteView codes = table ? *table : ByteView(builtin_decoding_table());
  const auto depth_symbol =
      std::find(symbols.begin(), symbols.end(), static_cast<std::uint8_t>(name.back()));
  if (depth_symbol == symbols.end() || depth_symbol == symbols.begin())
    return KXError::InvalidDepth;
  const auto depth = static_cast<std::size_t>(depth_symbol - symbols.begin());

  std::string text(middle);
  exchange(text);
  if (auto failure = substitute_all(text, codes, depth, Direction::Decode)) return *failure;
  return text;
}

}  // namespace kxfile
