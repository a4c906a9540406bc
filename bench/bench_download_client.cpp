// The launcher's side of the download benchmark.
//   bench_download_client describe BASE_URL FOLDER > list.json
//     the patch list entries for every file of FOLDER as the test site serves them
//   bench_download_client download LIST_JSON CLIENT_FOLDER
//     downloads, verifies, decompresses and stages them; prints seconds, the peak resident
//     memory growth and the largest compressed + decompressed file size (bytes)

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "bench_memory.hpp"
#include "bench_usage.hpp"
#include "game/patch_download.hpp"
#include "game/sha256_digest.hpp"
#include "models/record.hpp"
#include "patch_files.hpp"

namespace {

std::string read_all(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

int describe(const std::string& base_url, const std::filesystem::path& folder) {
  std::vector<launcher::LauncherPatchFile> files;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    const std::string content = read_all(entry.path());
    const std::string compressed = launcher::test_site::compress_patch_file(content);
    files.push_back({name, "bench/" + name, "bench/" + name,
                     base_url + std::string(launcher::test_site::kPatchFilesPath) + name, "zstd",
                     content.size(), launcher::sha256_bytes_hex(content), compressed.size(),
                     launcher::sha256_bytes_hex(compressed)});
  }
  std::printf("%s\n", launcher::to_json_value(files).dump().c_str());
  return 0;
}

int download(const std::filesystem::path& list_path, const std::filesystem::path& client_folder) {
  auto files = launcher::read_json<std::vector<launcher::LauncherPatchFile>>(read_all(list_path));
  if (!files) {
    std::fprintf(stderr, "bad list: %s\n", files.error().c_str());
    return 1;
  }
  std::uint64_t largest = 0;
  for (const auto& file : *files) largest = std::max(largest, file.size + file.compressed_size);
  auto client = launcher::make_launcher_http_client();
  launcher::LauncherState state("http://127.0.0.1", std::move(*client), {}, std::nullopt);

  const std::uint64_t baseline = peak_resident_bytes();
  const auto start = std::chrono::steady_clock::now();
  auto result = launcher::download_patch_files_from_list(state, client_folder, *files, 1, nullptr);
  const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
  if (!result) {
    std::fprintf(stderr, "%s\n", result.error().c_str());
    return 1;
  }
  std::printf("%.3f %llu %llu\n", elapsed.count(),
              static_cast<unsigned long long>(peak_resident_bytes() - baseline),
              static_cast<unsigned long long>(largest));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  if (argc == 4 && mode == "describe") return describe(argv[2], argv[3]);
  if (argc == 4 && mode == "download") return download(argv[2], argv[3]);
  return bench_usage(argc, argv,
                     "usage: bench_download_client describe BASE_URL FOLDER\n"
                     "       bench_download_client download LIST_JSON CLIENT_FOLDER\n");
}
