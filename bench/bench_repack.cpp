// The launcher's side of the repack benchmark.
//   bench_repack make FOLDER MIB
//     writes a client of MIB entries of 1 MiB each over eight packs, with dead bytes after
//     every entry, into FOLDER
//   bench_repack run FOLDER
//     repacks the client in FOLDER once
#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "bench_usage.hpp"
#include "game/binary_file.hpp"
#include "game/data_index.hpp"
#include "game/repack.hpp"
#include "kxfile/name.hpp"

namespace {

namespace fs = std::filesystem;
using launcher::BinaryFile;

constexpr std::uint32_t kEntrySize = 1 << 20;
constexpr std::uint32_t kDeadGap = 4096;  // bytes no record refers to, after every entry

// Writes the packs and the index directly, streaming, so the client never sits in memory.
bool write_client(const fs::path& folder, std::uint64_t entry_count) {
  std::array<BinaryFile, 9> packs;
  std::array<std::uint64_t, 9> sizes{};
  for (std::uint8_t p = 1; p <= 8; ++p) {
    if (BinaryFile::open(folder / launcher::pack_file_name(p), BinaryFile::Mode::write_truncate,
                         packs[p])) {
      return false;
    }
  }
  std::string chunk(kEntrySize + kDeadGap, '\0');
  std::mt19937 random(7);
  for (char& c : chunk) c = static_cast<char>(random());
  std::vector<kxfile::IndexFile> records;
  for (std::uint64_t i = 0; i < entry_count; ++i) {
    std::string name = "bench/entry" + std::to_string(i) + ".bin";
    const std::uint8_t p = kxfile::get_file_no(name);
    records.push_back({name, static_cast<std::uint32_t>(sizes[p]), kEntrySize,
                       static_cast<std::uint8_t>(name.size())});
    if (packs[p].write(chunk.data(), chunk.size())) return false;
    sizes[p] += chunk.size();
  }
  auto temp = launcher::write_data_index_temp(folder, records);
  if (!temp) return false;
  fs::rename(*temp, folder / "data.000");
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  if (argc == 4 && mode == "make") {
    const fs::path folder = argv[2];
    fs::create_directories(folder);
    if (!write_client(folder, std::strtoull(argv[3], nullptr, 10))) {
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
