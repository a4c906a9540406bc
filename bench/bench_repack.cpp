// The launcher's side of the repack benchmark.
//   bench_repack make FOLDER MIB
//     writes a client of MIB entries of 1 MiB each over eight packs, with dead bytes after
//     every entry, into FOLDER
//   bench_repack run FOLDER
//     repacks the client in FOLDER once
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "bench/bench_client.hpp"
#include "bench_usage.hpp"
#include "game/repack.hpp"

namespace {

namespace fs = std::filesystem;

constexpr std::uint32_t kEntrySize = 1 << 20;
constexpr std::uint32_t kDeadGap = 4096;  // bytes no record refers to, after every entry

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  if (argc == 4 && mode == "make") {
    const fs::path folder = argv[2];
    fs::create_directories(folder);
    if (!launcher::write_bench_client(folder, std::strtoull(argv[3], nullptr, 10), kEntrySize,
                                      kDeadGap)) {
      std::fprintf(stderr, "could not write the client in %s\n", folder.c_str());
      return 1;
    }
    return 0;
  }
  if (argc == 3 && mode == "run") {
    auto status = launcher::repack_client_data_files(nullptr, argv[2]);
    if (!status) {
      std::fprintf(stderr, "repack failed: %s\n", status.error().c_str());
      return 1;
    }
    return 0;
  }
  return bench_usage(argc, argv,
                     "usage: bench_repack make FOLDER MIB\n"
                     "       bench_repack run FOLDER\n");
}
