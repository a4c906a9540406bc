// The benchmark programs' own peak memory.
#pragma once

#include <sys/resource.h>

#include <cstdint>

// The largest resident set this process has had so far, in bytes (Linux counts it in KiB).
inline std::uint64_t peak_resident_bytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<std::uint64_t>(usage.ru_maxrss) * 1024;
}
