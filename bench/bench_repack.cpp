// Repack of a client with about 1 GiB of live entries over eight packs, against `cat` copying
// the same pack bytes in the same folder. Prints both times and their ratio; asserts nothing.
//   bench_repack [MiB of live entries, default 1024]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "bench/bench_client.hpp"
#include "game/repack.hpp"

namespace {

namespace fs = std::filesystem;

constexpr std::uint32_t kEntrySize = 1 << 20;
constexpr std::uint32_t kDeadGap = 4096;  // bytes no record refers to, after every entry

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
  const std::uint64_t mebibytes = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 1024;
  const fs::path folder = fs::temp_directory_path() / "launcher-bench-repack";
  fs::remove_all(folder);
  fs::create_directories(folder);
  if (!launcher::write_bench_client(folder, mebibytes, kEntrySize, kDeadGap)) {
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
