// What a disk fault can make of one of the launcher's own small records, and what else can stand
// at its name: every version of it that a settle must never act on as it stands.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "game/tests/file_helpers.hpp"

namespace launcher::testing {

// (what was done, the damaged bytes): emptied; cut short after every line and in the middle of
// each; one bit flipped in every `stride`-th byte, a different bit from one to the next so that
// every bit position is met; and, for a record that ends in a digest line, the same record
// without it and with the header's format version set back to 1, as the launcher wrote it
// before records carried a digest.
inline std::vector<std::pair<std::string, std::string>> damaged_versions(const std::string& record,
                                                                         std::size_t stride = 1) {
  std::vector<std::pair<std::string, std::string>> versions{{"emptied", ""}};
  std::size_t line_start = 0;
  for (std::size_t end = record.find('\n'); end != std::string::npos;
       line_start = end + 1, end = record.find('\n', line_start)) {
    const std::size_t middle = line_start + (end - line_start) / 2;
    versions.emplace_back("cut at " + std::to_string(middle), record.substr(0, middle));
    if (end + 1 < record.size()) {
      versions.emplace_back("cut at " + std::to_string(end + 1), record.substr(0, end + 1));
    }
  }
  for (std::size_t i = 0; i < record.size(); i += stride) {
    const int bit = static_cast<int>((i / stride) % 8);
    std::string flipped = record;
    flipped[i] = static_cast<char>(flipped[i] ^ (1 << bit));
    versions.emplace_back("bit " + std::to_string(bit) + " of byte " + std::to_string(i),
                          std::move(flipped));
  }
  const std::size_t digest_line = record.rfind("\nsha256 ");
  const std::size_t version = record.find(" 2\n");
  if (digest_line != std::string::npos && version < record.find('\n')) {
    std::string old_format = record.substr(0, digest_line + 1);
    old_format.replace(version, 3, " 1\n");
    versions.emplace_back("old format without digest", std::move(old_format));
  }
  return versions;
}

// Binds a local socket at `path` and closes it: the name stays, and opening it fails. The path
// is reached through the folder's descriptor, since a socket address holds only about a hundred
// bytes and the temporary folder may lie deeper than that.
inline void put_socket(const std::filesystem::path& path) {
  const int folder = ::open(path.parent_path().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  const int socket = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const std::string name =
      "/proc/self/fd/" + std::to_string(folder) + "/" + path.filename().string();
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const bool fits = name.size() < sizeof address.sun_path;
  if (fits) std::memcpy(address.sun_path, name.c_str(), name.size() + 1);
  const bool bound =
      folder >= 0 && socket >= 0 && fits &&
      ::bind(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
  EXPECT_TRUE(bound) << "binding a socket at " << path << ": " << std::strerror(errno);
  if (socket >= 0) ::close(socket);
  if (folder >= 0) ::close(folder);
}

// What else than a plain file can stand at a record's name, each as (what it is, how to put it
// at `path`): a pipe with no writer, a socket, a link to an endless device, a link to a plain
// copy of the whole `record` kept in `outside`, a link to nothing and an empty folder.
using PutAtName = std::function<void(const std::filesystem::path& path)>;
inline std::vector<std::pair<std::string, PutAtName>> not_plain_files(
    const std::string& record, const std::filesystem::path& outside) {
  namespace fs = std::filesystem;
  return {
      {"pipe", [](const fs::path& path) { ::mkfifo(path.c_str(), 0600); }},
      {"socket", put_socket},
      {"link to /dev/zero", [](const fs::path& path) { fs::create_symlink("/dev/zero", path); }},
      {"link to a whole record",
       [record, outside](const fs::path& path) {
         write_file(outside / path.filename(), record);
         fs::create_symlink(outside / path.filename(), path);
       }},
      {"link to nothing",
       [outside](const fs::path& path) { fs::create_symlink(outside / "gone", path); }},
      {"folder", [](const fs::path& path) { fs::create_directory(path); }},
  };
}

}  // namespace launcher::testing
