// Byte counters of progress events stop at the largest value instead of wrapping.
#pragma once

#include <cstdint>
#include <limits>

namespace launcher {

constexpr std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) {
  return a > std::numeric_limits<std::uint64_t>::max() - b
             ? std::numeric_limits<std::uint64_t>::max()
             : a + b;
}

}  // namespace launcher
