// make_bench_client FOLDER ENTRIES ENTRY_BYTES: replaces the packs and the index of the client
// in FOLDER (its executable stays, so it is still recognised) with ENTRIES entries of
// ENTRY_BYTES bytes each, for the window benchmark's repack.
#include <cstdio>
#include <cstdlib>

#include "bench/bench_client.hpp"

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: make_bench_client FOLDER ENTRIES ENTRY_BYTES\n");
    return 2;
  }
  const auto entries = std::strtoull(argv[2], nullptr, 10);
  const auto entry_bytes = static_cast<std::uint32_t>(std::strtoul(argv[3], nullptr, 10));
  if (!launcher::write_bench_client(argv[1], entries, entry_bytes, 16)) {
    std::fprintf(stderr, "could not write the client in %s\n", argv[1]);
    return 1;
  }
  return 0;
}
