#include "kxfile/name.hpp"
#include "lower_case.hpp"

namespace kxfile {

std::uint8_t get_file_no(std::string_view name) {
  // Unsigned arithmetic wraps exactly like the signed 32-bit hash it stands for.
  std::uint32_t hash = 0;
  for (const char byte : lower_case(name)) hash = hash * 31 + static_cast<std::uint8_t>(byte);
  // The wrapping absolute value of the signed hash; the most negative value
  // stays as it is.
  const bool negative = (hash & 0x8000'0000u) != 0;
  const std::uint32_t magnitude = negative ? 0u - hash : hash;
  return static_cast<std::uint8_t>((magnitude & 7u) + 1);
}

}  // namespace kxfile
