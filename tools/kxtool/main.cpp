// kxtool: builds and inspects game client archives for development and tests (see kUsage).
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <optional>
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

// Printed to stdout for --help with exit code 0, and to stderr after a command line error with
// exit code 2.
constexpr const char* kUsage =
    "usage: kxtool build DIR NAME=FILE...   write a client whose entry NAME holds the bytes of "
    "FILE\n"
    "       kxtool list DIR                 one line per index record: name, pack, offset, size\n"
    "       kxtool cat DIR NAME             the plain content of the last record named NAME\n"
    "       kxtool record DIR               the deciphered local patch record, if there is one\n"
    "       kxtool --help\n"
    "DIR is a game client folder (data.000, the pack files data.001 to data.008, data.00C).\n"
    "Exit codes: 0 done, 1 the archive could not be written or read, 2 usage.\n";

// Reads every FILE into memory before write_game_client is called once, so an unreadable FILE ends
// the command with nothing written to the folder. With no pairs at all, the entry list passed on
// is empty.
Result<void> build(const fs::path& folder, std::span<char*> pairs) {
  std::vector<launcher::ClientEntry> entries;
  for (const std::string pair : pairs) {
    // The first '=' splits the pair, so FILE may contain more of them but NAME can't:
    // "a.txt=x=y.bin" gives entry "a.txt" from the file "x=y.bin".
    const auto equals = pair.find('=');  // there is one: well_formed checked
    auto content = launcher::read_file_bytes(pair.substr(equals + 1));
    if (!content) {
      return launcher::fail("Failed to read " + pair.substr(equals + 1) + ": " + content.error());
    }
    entries.push_back({pair.substr(0, equals), std::move(content).value()});
  }
  return launcher::write_game_client(folder, entries);
}

// Prints one tab-separated line per record in the order read_data_index returns them. Neither
// sorts nor merges, so records that share a name each get their own line.
Result<void> list(const fs::path& folder) {
  auto records = launcher::read_data_index(folder);
  if (!records) return std::move(records).take_error();
  for (const kxfile::IndexFile& record : *records) {
    const std::string name = launcher::entry_hash_string(record);
    // The pack number is worked out from the name, not read from the record. The cast makes the
    // stream print it as a number even if its type is a character type.
    std::cout << name << '\t' << static_cast<unsigned>(kxfile::get_file_no(name)) << '\t'
              << record.offset << '\t' << record.size << '\n';
  }
  return {};
}

// The content goes out by length with nothing added, so zero bytes survive and no newline follows
// the last byte. On an error stdout stays empty.
Result<void> cat(const fs::path& folder, const std::string& name) {
  auto content = launcher::read_client_entry(folder, name);
  if (!content) return std::move(content).take_error();
  std::cout.write(content->data(), static_cast<std::streamsize>(content->size()));
  return {};
}

// Having no patch record isn't an error: the command then prints nothing and exits with 0.
Result<void> record(const fs::path& folder) {
  const fs::path path = folder / launcher::kLocalPatchManifestFileName;
  if (!launcher::metadata_available(path)) return {};
  auto bytes = launcher::read_file_bytes(path);
  if (!bytes) return launcher::fail("Failed to read " + path.string() + ": " + bytes.error());
  // Works in place on the bytes held in memory; the file on disk stays as it was.
  kxfile::cipher(std::span<char>(bytes->data(), bytes->size()));
  std::cout << *bytes;
  return {};
}

// What is wrong with the command line's shape (which command, with how many arguments), or
// nothing when it is well formed.
std::optional<std::string> shape_problem(std::span<char*> args) {
  if (args.empty()) return "a command (build, list, cat or record) is needed";
  const std::string command = args[0];
  if (command != "build" && command != "list" && command != "cat" && command != "record") {
    return "unknown command " + command;
  }
  if (args.size() < 2) return command + " needs the client folder DIR";
  if (command == "build") {
    // The two words skipped are the command and DIR; the size check above guarantees that both are
    // there. "build DIR" without pairs passes.
    const auto pair = std::find_if(args.begin() + 2, args.end(), [](const char* argument) {
      return std::strchr(argument, '=') == nullptr;
    });
    if (pair != args.end()) return std::string(*pair) + ": build takes NAME=FILE pairs";
    return std::nullopt;
  }
  // The count includes the command word, hence the "- 1" in the message: "cat DIR" has size 2
  // where 3 is wanted and reports "cat takes 2 arguments, got 1".
  const std::size_t wanted = command == "cat" ? 3 : 2;
  if (args.size() != wanted) {
    return command + " takes " + std::to_string(wanted - 1) + " argument" +
           (wanted == 2 ? "" : "s") + ", got " + std::to_string(args.size() - 1);
  }
  return std::nullopt;
}

// Relies on shape_problem having accepted args: the indexes aren't checked here, and any command
// not named falls through to record. A new command therefore has to be added in both functions.
Result<void> run(std::span<char*> args) {
  const std::string command = args[0];
  const fs::path folder = args[1];
  if (command == "build") return build(folder, args.subspan(2));
  if (command == "list") return list(folder);
  if (command == "cat") return cat(folder, args[2]);
  return record(folder);
}

}  // namespace

int main(int argc, char** argv) {
  const auto args = std::span<char*>(argv + 1, static_cast<std::size_t>(argc - 1));
  if (args.size() == 1 && (std::string(args[0]) == "--help" || std::string(args[0]) == "-h")) {
    std::cout << kUsage;
    return 0;
  }
  // Only a malformed command line prints the usage text; a command that fails later prints just
  // its error and gives 1.
  if (const auto problem = shape_problem(args)) {
    std::cerr << "kxtool: " << *problem << '\n' << kUsage;
    return 2;
  }
  auto done = run(args);
  if (!done) {
    std::cerr << "kxtool: " << done.error() << '\n';
    return 1;
  }
  return 0;
}
