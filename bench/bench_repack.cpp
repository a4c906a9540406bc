// Repack of a client with about 1 GiB of live entries over eight packs, against `cat` copying
// the same pack bytes in the same folder. Prints both times and their ratio; asserts nothing.
//   bench_repack [MiB of live entries, default 1024]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>

#include "game/binary_file.hpp"
#include "game/data_index.hpp"
#include "game/repack.hpp"
#include "kxfile/name.hpp"

namespace {

namespace fs = std::filesystem;
using launcher::BinaryFile;

constexpr std::uint32_t kEntrySize = 1 << 20;
constexpr std::uint32_t kDeadGap = 4096;  // bytes no record refers to, after every entry

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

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
  const std::uint64_t mebibytes = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 1024;
  const fs::path folder = fs::temp_directory_path() / "launcher-bench-repack";
  fs::remove_all(folder);
  fs::create_directories(folder);
  if (!write_client(folder, mebibytes)) {
    std::fprintf(stderr, "could not write the client in %s\n", folder.c_str());
    return 1;
  }

  // cat copies the live bytes' worth of pack data from the same files.
  const std::string cat_command = "cat " + (folder / "data.00[1-8]").string() + " | head -c " +
                                  std::to_string(mebibytes * kEntrySize) + " > " +
                                  (folder / "cat.out").string();
  auto start = std::chrono::steady_clock::now();
  if (std::system(cat_command.c_str()) != 0) return 1;
  const double cat_seconds = seconds_since(start);
  fs::remove(folder / "cat.out");

  start = std::chrono::steady_clock::now();
  auto status = launcher::repack_client_data_files(nullptr, folder);
  const double repack_seconds = seconds_since(start);
  if (!status) {
    std::fprintf(stderr, "repack failed: %s\n", status.error().c_str());
    return 1;
  }
  std::printf("live bytes: %llu in %llu records\n",
              static_cast<unsigned long long>(status->bytes_written),
              static_cast<unsigned long long>(status->file_count));
  std::printf("cat:    %.3f s\nrepack: %.3f s\nratio repack/cat: %.2f\n", cat_seconds,
              repack_seconds, repack_seconds / cat_seconds);
  fs::remove_all(folder);
  return 0;
}
