// The launcher's side of the download benchmark.
//   bench_download_client describe BASE_URL FOLDER > list.json
//     the patch list entries for every file of FOLDER as the test site serves them
//   bench_download_client download LIST_JSON CLIENT_FOLDER
//     downloads, verifies, decompresses and stages them; prints seconds and the peak resident
//     memory growth (bytes)
//   bench_download_client claim LIST_JSON CLIENT_FOLDER SIZE
//     the same with every file listed at SIZE bytes of content, which the download must refuse
//     as a size mismatch; prints seconds and the peak resident memory growth (bytes)

#include <charconv>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>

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

bool parse_size(std::string_view text, std::uint64_t& size) {
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), size);
  return error == std::errc() && end == text.data() + text.size();
}

// Downloads the list, every file listed at `claimed_size` bytes of content when one is given;
// prints seconds and peak memory growth when the outcome is the expected one.
int download(const std::filesystem::path& list_path, const std::filesystem::path& client_folder,
             std::optional<std::uint64_t> claimed_size) {
  auto files = launcher::read_json<std::vector<launcher::LauncherPatchFile>>(read_all(list_path));
  if (!files) {
    std::fprintf(stderr, "bad list: %s\n", files.error().c_str());
    return 1;
  }
  if (claimed_size) {
    for (auto& file : *files) file.size = *claimed_size;
  }
  auto client = launcher::make_launcher_http_client();
  launcher::LauncherState state("http://127.0.0.1", std::move(*client), {}, std::nullopt);

  const std::uint64_t baseline = peak_resident_bytes();
  const auto start = std::chrono::steady_clock::now();
  auto result = launcher::download_patch_files_from_list(state, client_folder, *files, 1, nullptr);
  const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
  const bool refused_as_expected =
      claimed_size && !result && result.error().ends_with(" decompressed size mismatch.");
  if (claimed_size ? !refused_as_expected : !result) {
    std::fprintf(stderr, "%s\n", result ? "a claimed size was accepted" : result.error().c_str());
    return 1;
  }
  std::printf("%.3f %llu\n", elapsed.count(),
              static_cast<unsigned long long>(peak_resident_bytes() - baseline));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  if (argc == 4 && mode == "describe") return describe(argv[2], argv[3]);
  if (argc == 4 && mode == "download") return download(argv[2], argv[3], std::nullopt);
  std::uint64_t claimed = 0;
  if (argc == 5 && mode == "claim" && parse_size(argv[4], claimed)) {
    return download(argv[2], argv[3], claimed);
  }
  return bench_usage(argc, argv,
                     "usage: bench_download_client describe BASE_URL FOLDER\n"
                     "       bench_download_client download LIST_JSON CLIENT_FOLDER\n"
                     "       bench_download_client claim LIST_JSON CLIENT_FOLDER SIZE\n");
}
