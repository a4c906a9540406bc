// bench_digest FILE: prints the seconds `sha256_file_hex` takes for FILE, then the digest.
#include <chrono>
#include <cstdio>
#include <string_view>

#include "bench_usage.hpp"
#include "game/sha256_digest.hpp"

int main(int argc, char** argv) {
  if (argc != 2 || std::string_view(argv[1]) == "--help") {
    return bench_usage(argc, argv, "usage: bench_digest FILE\n");
  }
  // The clock runs around the call alone, so reading the file is timed and printing is not.
  const auto start = std::chrono::steady_clock::now();
  auto digest = launcher::sha256_file_hex(argv[1]);
  const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
  // A failed digest prints no time, so standard output stays empty and the exit code is 1.
  if (!digest) {
    std::fprintf(stderr, "%s\n", digest.error().c_str());
    return 1;
  }
  std::printf("%.3f %s\n", elapsed.count(), digest->c_str());
  return 0;
}
