// What durable swaps cost: the patch's swap of "data.000" and "data.00C" as the launcher does
// it (backups and successors synced before their renames, the folder synced after), against
// the same files written, copied and renamed without any sync. Prints milliseconds per swap of
// each; bench_durable_swap.sh phrases the result. Run it on the disk that holds the game, not on
// a tmpfs, where a sync costs nothing.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "bench_usage.hpp"
#include "game/data_index.hpp"
#include "game/file_bytes.hpp"
#include "game/file_swap.hpp"
#include "game/local_patch_manifest.hpp"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Both kinds of swap run this many times, and the printed figures are averages over the rounds.
constexpr int kRounds = 30;

// The records only give the index a realistic shape and size; no pack files are written for them.
std::vector<kxfile::IndexFile> records(std::size_t count) {
  std::vector<kxfile::IndexFile> list;
  for (std::size_t i = 0; i < count; ++i) {
    std::string name = "maps/zone" + std::to_string(i) + ".map";
    // The length is taken before the move, which leaves `name` unspecified; "maps/zone0.map" gives
    // 14.
    const auto length = static_cast<std::uint8_t>(name.size());
    list.push_back({std::move(name), static_cast<std::uint32_t>(i * 4096), 4096, length});
  }
  return list;
}

// Both backups and both successors must exist before the first target is replaced, so the four
// results are checked together. Each triple names the target, its successor and its backup, in
// that order.
bool durable_swap(const fs::path& folder, const std::vector<kxfile::IndexFile>& index,
                  const launcher::LocalPatchManifest& record) {
  auto index_backup = launcher::backup_file(folder / "data.000");
  auto index_temp = launcher::write_data_index_temp(folder, index);
  auto record_backup = launcher::backup_file(folder / "data.00C");
  auto record_temp = launcher::write_local_patch_manifest_temp(folder, record);
  if (!index_backup || !index_temp || !record_backup || !record_temp) return false;
  return launcher::replace_patch_files({{folder / "data.000", *index_temp, *index_backup},
                                        {folder / "data.00C", *record_temp, *record_backup}})
      .ok();
}

// The same bytes and steps with no sync at all.
bool plain_swap(const fs::path& folder, const std::string& index, const std::string& record) {
  for (const auto& [name, bytes] :
       {std::pair{"data.000", &index}, std::pair{"data.00C", &record}}) {
    const fs::path target = folder / name;
    // Overwriting lets a run start in a folder where an interrupted one left its backup; a
    // finished round removes its own below.
    fs::copy_file(target, folder / (std::string(name) + ".plain.bak"),
                  fs::copy_options::overwrite_existing);
    if (!launcher::write_file_bytes(folder / (std::string(name) + ".plain.tmp"), *bytes)) {
      return false;
    }
  }
  // The renames wait until both successors are written, so a failed write leaves both targets as
  // they were. Filesystem errors here throw instead of answering false.
  for (const char* name : {"data.000", "data.00C"}) {
    fs::rename(folder / (std::string(name) + ".plain.tmp"), folder / name);
    fs::remove(folder / (std::string(name) + ".plain.bak"));
  }
  return true;
}

template <class Swap>
double milliseconds_per_swap(Swap swap) {
  const auto start = Clock::now();
  for (int round = 0; round < kRounds; ++round) {
    // A failed swap ends the program, since an average that included it would not be the cost of a
    // swap. The folder is then left behind.
    if (!swap()) {
      std::fprintf(stderr, "bench_durable_swap: a swap failed\n");
      std::exit(1);
    }
  }
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count() / kRounds;
}

}  // namespace

int main(int argc, char** argv) {
  char* end = nullptr;
  const std::size_t count = argc == 3 ? std::strtoul(argv[2], &end, 10) : 0;
  if (argc != 3 || *end != '\0' || count == 0) {
    return bench_usage(
        argc, argv,
        "usage: bench_durable_swap FOLDER RECORDS\n"
        "  times the patch's synced swap of data.000 and data.00C (an index of\n"
        "  RECORDS records) in FOLDER against the same steps without any sync;\n"
        "  prints the record count, the index bytes and both milliseconds per swap\n");
  }
  const fs::path folder = argv[1];
  fs::create_directories(folder);
  const auto index = records(count);
  const auto record = launcher::LocalPatchManifest::clean("bench");
  // Encoded once, before any timing: these bytes seed the folder, feed the plain swap and give the
  // index size that is printed.
  auto encoded = launcher::encode_data_index(index);
  if (!encoded) return 1;
  const std::string index_bytes(encoded->begin(), encoded->end());
  const std::string record_bytes = launcher::local_patch_manifest_text(record);
  // Both files must be in place before the first round, because each swap starts by copying them
  // to backups.
  if (!launcher::write_file_bytes(folder / "data.000", index_bytes) ||
      !launcher::write_file_bytes(folder / "data.00C", record_bytes)) {
    return 1;
  }

  // The two runs share the folder one after the other; each swap leaves both targets in place for
  // the next round to back up.
  const double durable = milliseconds_per_swap([&] { return durable_swap(folder, index, record); });
  const double plain =
      milliseconds_per_swap([&] { return plain_swap(folder, index_bytes, record_bytes); });
  std::printf("%zu %zu %.3f %.3f\n", count, index_bytes.size(), durable, plain);
  // This deletes the whole folder given on the command line, including anything it held before the
  // run.
  fs::remove_all(folder);
  return 0;
}
