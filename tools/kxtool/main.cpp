// kxtool: builds and inspects game client archives for development and tests.
//   kxtool build DIR NAME=FILE...   write a client whose entry NAME holds the bytes of FILE
//   kxtool list DIR                 one line per index record: name, pack, offset, size
//   kxtool cat DIR NAME             the plain content of the last record named NAME
//   kxtool record DIR               the deciphered local patch record, if there is one
#include <cstdio>
#include <iostream>
#include <span>
#include <string>
#include <vector>

#include "game/client_archive.hpp"
#include "game/data_index.hpp"
#include "game/file_bytes.hpp"
#include "game/local_patch_manifest.hpp"
#include "kxfile/file.hpp"
#include "kxfile/name.hpp"

namespace {

namespace fs = std::filesystem;
using launcher::Result;

constexpr const char* kUsage =
    "usage: kxtool build DIR NAME=FILE... | list DIR | cat DIR NAME | record DIR\n";

Result<void> build(const fs::path& folder, std::span<char*> pairs) {
  std::vector<launcher::ClientEntry> entries;
  for (const std::string pair : pairs) {
    const auto equals = pair.find('=');
    if (equals == std::string::npos) return launcher::fail("Expected NAME=FILE, got " + pair);
    auto content = launcher::read_file_bytes(pair.substr(equals + 1));
    if (!content) {
      return launcher::fail("Failed to read " + pair.substr(equals + 1) + ": " + content.error());
    }
    entries.push_back({pair.substr(0, equals), std::move(content).value()});
  }
  return launcher::write_game_client(folder, entries);
}

Result<void> list(const fs::path& folder) {
  auto records = launcher::read_data_index(folder);
  if (!records) return std::move(records).take_error();
  for (const kxfile::IndexFile& record : *records) {
    const std::string name = launcher::entry_hash_string(record);
    std::cout << name << '\t' << static_cast<unsigned>(kxfile::get_file_no(name)) << '\t'
              << record.offset << '\t' << record.size << '\n';
  }
  return {};
}

Result<void> cat(const fs::path& folder, const std::string& name) {
  auto content = launcher::read_client_entry(folder, name);
  if (!content) return std::move(content).take_error();
  std::cout.write(content->data(), static_cast<std::streamsize>(content->size()));
  return {};
}

Result<void> record(const fs::path& folder) {
  const fs::path path = folder / launcher::kLocalPatchManifestFileName;
  if (!launcher::metadata_available(path)) return {};
  auto bytes = launcher::read_file_bytes(path);
  if (!bytes) return launcher::fail("Failed to read " + path.string() + ": " + bytes.error());
  kxfile::cipher(std::span<char>(bytes->data(), bytes->size()));
  std::cout << *bytes;
  return {};
}

Result<void> run(std::span<char*> args) {
  if (args.size() < 2) return launcher::fail(kUsage);
  const std::string command = args[0];
  const fs::path folder = args[1];
  if (command == "build") return build(folder, args.subspan(2));
  if (command == "list" && args.size() == 2) return list(folder);
  if (command == "cat" && args.size() == 3) return cat(folder, args[2]);
  if (command == "record" && args.size() == 2) return record(folder);
  return launcher::fail(kUsage);
}

}  // namespace

int main(int argc, char** argv) {
  auto done = run(std::span<char*>(argv + 1, static_cast<std::size_t>(argc - 1)));
  if (!done) {
    std::cerr << "kxtool: " << done.error() << '\n';
    return 1;
  }
  return 0;
}
