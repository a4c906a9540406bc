// make_patch_site DATA_DIR CLIENT_DIR ORIGIN FILES: a game client at patch level 0 and a site
// data folder for test-site whose patch to level 2 holds FILES small files. One file in four
// replaces an entry of the client, the others add new entries; the client holds as many entries
// again that the patch leaves alone. Prints one sample line per tenth of the list, "NAME\tKEY":
// the entry NAME must end up holding the content of DATA_DIR/patch-files/KEY.
#include <charconv>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "bench_usage.hpp"
#include "game/client_archive.hpp"
#include "game/launcher_client_manifest.hpp"
#include "game/launcher_patch_list.hpp"
#include "game/sha256_digest.hpp"
#include "models/record.hpp"
#include "patch_files.hpp"

namespace {

namespace fs = std::filesystem;
using namespace launcher;

constexpr const char* kUsage =
    "usage: make_patch_site DATA_DIR CLIENT_DIR ORIGIN FILES\n"
    "Writes a game client at patch level 0 into CLIENT_DIR and, into DATA_DIR, a site for\n"
    "test-site served at ORIGIN (as in http://127.0.0.1:8765) whose patch to level 2 holds FILES\n"
    "small zstd files, a quarter of them replacing entries of the client. Prints sample lines\n"
    "\"ENTRY<tab>FILE_KEY\": after the patch, ENTRY holds DATA_DIR/patch-files/FILE_KEY.\n";

constexpr const char* kSlug = "grey-hollows";

bool write_text(const fs::path& path, std::string_view text) {
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  return static_cast<bool>(out);
}

// A few hundred bytes to a few kilobytes of text, distinct for every number and level.
std::string content(std::size_t number, int level) {
  std::string text;
  const std::size_t rows = 8 + number % 64;
  for (std::size_t row = 0; row < rows; ++row) {
    text += "level " + std::to_string(level) + " cell " + std::to_string(number) + " row " +
            std::to_string(row) + "\n";
  }
  return text;
}

// Entry names spread over every pack and over plain and enciphered types.
std::string entry_name(std::size_t number) {
  static const char* kTypes[] = {".map", ".dds", ".txt", ".wav"};
  return "world/cell-" + std::to_string(number) + kTypes[number % 4];
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) return bench_usage(argc, argv, kUsage);
  const fs::path data = argv[1];
  const fs::path client = argv[2];
  const std::string origin = argv[3];
  std::size_t count = 0;
  const std::string_view count_text = argv[4];
  if (std::from_chars(count_text.data(), count_text.data() + count_text.size(), count).ec !=
          std::errc() ||
      count == 0) {
    return bench_usage(argc, argv, kUsage);
  }

  // Entries 0 to count/4 - 1 are replaced; count to count + count/4 - 1 stay as they are.
  std::vector<ClientEntry> entries;
  for (std::size_t i = 0; i < count / 4; ++i) {
    entries.push_back({entry_name(i), content(i, 0)});
    entries.push_back({entry_name(count + i), content(count + i, 0)});
  }
  if (auto written = write_game_client(client, entries); !written) {
    std::fprintf(stderr, "make_patch_site: %s\n", written.error().c_str());
    return 1;
  }
  auto digest = sha256_file_hex(client / "RErudu.exe");
  if (!digest) {
    std::fprintf(stderr, "make_patch_site: %s\n", digest.error().c_str());
    return 1;
  }

  std::vector<LauncherPatchFile> files;
  for (std::size_t i = 0; i < count; ++i) {
    const std::string key = "cell-" + std::to_string(i);
    const std::string text = content(i, 2);
    const std::string compressed = test_site::compress_patch_file(text);
    files.push_back({key, "data/" + entry_name(i), entry_name(i),
                     origin + std::string(test_site::kPatchFilesPath) + key, "zstd", text.size(),
                     sha256_bytes_hex(text), compressed.size(), sha256_bytes_hex(compressed)});
    if (!write_text(data / test_site::kPatchFilesFolder / key, text)) {
      std::fprintf(stderr, "make_patch_site: could not write %s\n", data.c_str());
      return 1;
    }
    if (i % (count / 10 + 1) == 0) std::printf("%s\t%s\n", entry_name(i).c_str(), key.c_str());
  }

  const LauncherClientManifest clients{{{"grey-hollows", "Grey Hollows", kSlug, true, {*digest}}}};
  const bool ok = write_text(data / "clients.json", to_json_value(clients).dump()) &&
                  write_text(data / "patches" / kSlug / "0.json",
                             to_json_value(LauncherPatchList{kSlug, 1, 2, files}).dump()) &&
                  write_text(data / "patches" / kSlug / "2.json",
                             to_json_value(LauncherPatchList{kSlug, 2, 2, {}}).dump());
  if (!ok) {
    std::fprintf(stderr, "make_patch_site: could not write %s\n", data.c_str());
    return 1;
  }
  return 0;
}
