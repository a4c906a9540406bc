// The launcher's side of the apply benchmark: a patch of eight small files applied to clients
// of very different entry counts, so that the cost per index entry can be compared.
//   bench_apply make FOLDER ENTRIES
//     writes a client of ENTRIES index records into FOLDER/client and stages the patch in
//     FOLDER/stage
//   bench_apply run FOLDER ENTRIES
//     applies the staged patch once; every file has its entry's size, so it is written in
//     place and the client stays the same from run to run
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench_usage.hpp"
#include "game/binary_file.hpp"
#include "game/data_index.hpp"
#include "game/file_bytes.hpp"
#include "game/patch_apply.hpp"
#include "game/sha256_digest.hpp"

namespace {

namespace fs = std::filesystem;

constexpr std::uint32_t kEntrySize = 16;
constexpr std::uint32_t kEntriesPerPack = 1000;
constexpr std::uint64_t kPatchFiles = 8;

std::string entry_name(std::uint64_t i) { return "bench/entry" + std::to_string(i) + ".bin"; }

std::string patch_key(std::uint64_t k) { return "patch-" + std::to_string(k); }

std::string patch_content(std::uint64_t k) {
  return std::string(kEntrySize, static_cast<char>('a' + k));
}

// Eight targets spread over the index, the last record among them.
std::vector<launcher::LauncherPatchFile> patch_list(std::uint64_t entries) {
  std::vector<launcher::LauncherPatchFile> files;
  for (std::uint64_t k = 1; k <= kPatchFiles; ++k) {
    const std::string name = entry_name(entries * k / kPatchFiles - 1);
    const std::string content = patch_content(k);
    files.push_back({patch_key(k), name, name, "", "zstd", content.size(),
                     launcher::sha256_bytes_hex(content), 0, ""});
  }
  return files;
}

bool make(const fs::path& folder, std::uint64_t entries) {
  const fs::path client = folder / "client";
  const fs::path stage = folder / "stage";
  fs::create_directories(client);
  fs::create_directories(stage);
  const std::string pack(kEntriesPerPack * kEntrySize, 'p');
  for (std::uint8_t p = 1; p <= 8; ++p) {
    if (!launcher::write_file_bytes(client / launcher::pack_file_name(p), pack)) return false;
  }
  std::vector<kxfile::IndexFile> records;
  records.reserve(entries);
  for (std::uint64_t i = 0; i < entries; ++i) {
    std::string name = entry_name(i);
    const auto length = static_cast<std::uint8_t>(name.size());
    records.push_back({std::move(name),
                       static_cast<std::uint32_t>(i % kEntriesPerPack) * kEntrySize, kEntrySize,
                       length});
  }
  auto temp = launcher::write_data_index_temp(client, records);
  if (!temp) return false;
  fs::rename(*temp, client / launcher::kDataIndexFileName);
  for (std::uint64_t k = 1; k <= kPatchFiles; ++k) {
    if (!launcher::write_file_bytes(stage / patch_key(k), patch_content(k))) return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  const std::uint64_t entries = argc == 4 ? std::strtoull(argv[3], nullptr, 10) : 0;
  if (entries >= kPatchFiles && mode == "make") {
    if (make(argv[2], entries)) return 0;
    std::fprintf(stderr, "could not write the client in %s\n", argv[2]);
    return 1;
  }
  if (entries >= kPatchFiles && mode == "run") {
    const fs::path folder = argv[2];
    auto applied = launcher::apply_staged_patch_files(folder / "client", folder / "stage", "bench",
                                                      launcher::LocalPatchManifest::clean("bench"),
                                                      1, patch_list(entries), nullptr);
    if (applied) return 0;
    std::fprintf(stderr, "apply failed: %s\n", applied.error().c_str());
    return 1;
  }
  return bench_usage(argc, argv,
                     "usage: bench_apply make FOLDER ENTRIES\n"
                     "       bench_apply run FOLDER ENTRIES\n"
                     "ENTRIES at least 8\n");
}
