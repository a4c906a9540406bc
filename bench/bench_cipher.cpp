// bench_cipher MIB RUNS: enciphers one buffer of MIB mebibytes RUNS times with the built-in
// key and prints the seconds of each run, one a line. The buffer is touched once before the
// first run, so no run pays for fresh pages.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "bench_usage.hpp"
#include "kxfile/file.hpp"

int main(int argc, char** argv) {
  const unsigned long mebibytes = argc == 3 ? std::strtoul(argv[1], nullptr, 10) : 0;
  const unsigned long runs = argc == 3 ? std::strtoul(argv[2], nullptr, 10) : 0;
  if (mebibytes == 0 || runs == 0) {
    return bench_usage(argc, argv, "usage: bench_cipher MIB RUNS\n");
  }
  std::vector<std::uint8_t> buffer(mebibytes << 20, 0x5a);
  for (unsigned long run = 0; run < runs; ++run) {
    const auto start = std::chrono::steady_clock::now();
    kxfile::cipher(buffer);
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    std::printf("%.6f\n", elapsed.count());
  }
  return 0;
}
