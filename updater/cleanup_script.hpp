// The script that deletes the finalizing copy of the updater a moment after it has ended, and
// then itself.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace updater {

// The script's text; `self` is the finalizing copy's executable. No character of that path can
// change what the script does.
std::string cleanup_script_text(const std::filesystem::path& self);

// How the script is started: the interpreter and its arguments. The script runs with the install
// folder as its working folder.
struct ScriptStart {
  std::filesystem::path interpreter;
  std::vector<std::string> args;
};
ScriptStart cleanup_script_start(const std::filesystem::path& script);

}  // namespace updater
