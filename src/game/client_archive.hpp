// Writing a whole game client archive from named contents, and reading one entry back: the
// developer tool kxtool and the tests build clients with these.
#pragma once

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "lib/result.hpp"

namespace launcher {

struct ClientEntry {
  std::string name;     // the entry name in "data.000"
  std::string content;  // plain content
};

// Writes "data.000" and the eight packs of `folder` (created when missing), each entry in the
// pack its name selects, enciphered unless its type is stored plain; packs without entries
// are empty. Adds a stand-in "RErudu.exe" (a script that records its working folder in
// "RErudu.cwd", then its arguments, one a line, in "RErudu.args") unless the folder has one.
Result<void> write_game_client(const std::filesystem::path& folder,
                               const std::vector<ClientEntry>& entries);

// The plain content of the last index record named `name`.
Result<std::string> read_client_entry(const std::filesystem::path& folder, const std::string& name);

}  // namespace launcher
