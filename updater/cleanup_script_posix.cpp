#include "updater/cleanup_script.hpp"
#include "updater/system.hpp"

namespace updater {
namespace {

// Inside single quotes the shell takes every character literally; a single quote itself is
// written as quote, escaped quote, quote.
std::string single_quoted(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) {
    if (c == '\'') {
      quoted += "'\\''";
    } else {
      quoted += c;
    }
  }
  return quoted + "'";
}

}  // namespace

std::string cleanup_script_text(const std::filesystem::path& self, const std::filesystem::path&) {
  // The pause gives the finalizing copy time to end before its file goes.
  return "#!/bin/sh\n"
         "sleep 2\n"
         "rm -f -- " +
         single_quoted(path_text(self)) +
         " >/dev/null 2>&1\n"
         "rm -f -- \"$0\" >/dev/null 2>&1\n";
}

launcher::Result<launcher::ProcessId> start_cleanup_script(const std::filesystem::path& script) {
  // "$0" names the script for its self-deletion, so it gets the full path.
  return launcher::start_process("/bin/sh", {path_text(std::filesystem::absolute(script))},
                                 script.parent_path());
}

}  // namespace updater
