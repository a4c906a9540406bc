// Peak memory of a patch apply of four large files (default 4 x 512 MiB) into a generated client.
// Prints the peak resident size before the apply and after it; bench_apply_memory.sh phrases the
// result.

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>

#include "bench_memory.hpp"
#include "bench_usage.hpp"
#include "game/binary_file.hpp"
#include "game/client_archive.hpp"
#include "game/patch_apply.hpp"
#include "kxfile/name.hpp"
#include "lib/sha256.hpp"

namespace {

namespace fs = std::filesystem;
using launcher::BinaryFile;

// The first name "{prefix}{n}" whose pack is `pack`.
std::string name_in_pack(std::uint8_t pack, const std::string& prefix) {
  // The search has no upper limit and ends only when a name falls into `pack`, so `pack` must be a
  // number that `get_file_no` can return; main asks for 1 to 4.
  for (int n = 0;; ++n) {
    std::string name = prefix + std::to_string(n);
    if (kxfile::get_file_no(name) == pack) return name;
  }
}

// Stages `mib` MiB written chunk by chunk; answers its digest.
std::string stage(const fs::path& path, std::uint64_t mib, unsigned seed) {
  BinaryFile file;
  if (BinaryFile::open(path, BinaryFile::Mode::write_truncate, file)) std::exit(1);
  std::string chunk(1 << 20, '\0');
  std::mt19937 random(seed);
  for (char& c : chunk) c = static_cast<char>(random());
  launcher::Sha256Stream digest;
  for (std::uint64_t i = 0; i < mib; ++i) {
    // One random MiB is reused for the whole file, so the buffer stays at one chunk whatever `mib`
    // is. Only its first byte changes, and that sequence repeats after 256 chunks.
    chunk[0] = static_cast<char>(i);
    digest.update(chunk);
    if (file.write(chunk.data(), chunk.size())) std::exit(1);
  }
  return digest.finish_hex();
}

}  // namespace

int main(int argc, char** argv) {
  char* end = nullptr;
  const std::uint64_t mib = argc == 3 ? std::strtoull(argv[1], &end, 10) : 0;
  // `end` is set only when argc is 3, so the count is tested before `end` is dereferenced.
  if (argc != 3 || *end != '\0' || mib == 0) {
    return bench_usage(argc, argv,
                       "usage: bench_apply_memory MIB FOLDER\n"
                       "  applies a patch of four files of MIB MiB each to a client generated in\n"
                       "  FOLDER; prints the peak resident MiB after the apply and before it\n");
  }
  const fs::path root = argv[2];
  // FOLDER loses whatever it held, and is removed again after a successful run, so it must be a
  // scratch folder.
  fs::remove_all(root);
  const fs::path client = root / "client";
  const fs::path stage_dir = root / "stage";
  fs::create_directories(client);
  fs::create_directories(stage_dir);

  std::vector<launcher::ClientEntry> entries;
  std::vector<launcher::LauncherPatchFile> files;
  for (std::uint8_t pack = 1; pack <= 4; ++pack) {
    const std::string name = name_in_pack(pack, "big");
    // The client's entry holds 3 bytes while its patch file has `mib << 20`, 536,870,912 for 512
    // MiB, so no file has its entry's old size.
    entries.push_back({name, "old"});
    const std::string key = "file" + std::to_string(pack);
    const std::string sha = stage(stage_dir / key, mib, pack);
    files.push_back({key, name, name, "", "zstd", mib << 20, sha, 0, ""});
  }
  if (!launcher::write_game_client(client, entries)) return 1;

  // The peak never falls, so generating the client and the stage already counts in this figure;
  // the apply shows only where it rises above it.
  const double before = peak_resident_bytes() / 1048576.0;
  auto applied = launcher::apply_staged_patch_files(
      client, stage_dir, "k", launcher::LocalPatchManifest::clean("k"), 5, files, nullptr);
  if (!applied) {
    std::fprintf(stderr, "bench_apply_memory: %s\n", applied.error().c_str());
    return 1;
  }
  std::printf("%.1f %.1f\n", peak_resident_bytes() / 1048576.0, before);
  fs::remove_all(root);
  return 0;
}
