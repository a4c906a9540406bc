#include "updater/cleanup_script.hpp"
#include "updater/system.hpp"
#include "updater/updater_files.hpp"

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

launcher::Result<std::string> cleanup_script_text(const std::filesystem::path& self,
                                                  const std::filesystem::path&) {
  // Every program by its whole path: the finalizing copy may have been started with any search
  // path, or none. The pause gives the copy time to end before its file goes. What fails goes to
  // the log, beside the script in its working folder: no one else would ever see it.
  const std::string log = single_quoted(std::string(kLogFileName));
  return "#!/bin/sh\n"
         "failed() { printf '%s\\n' \"Updater cleanup failed: $1\" >>" +
         log +
         "; }\n"
         "out=$(/bin/sleep 2 2>&1) || failed \"$out\"\n"
         "out=$(/bin/rm -f -- " +
         single_quoted(path_text(self)) +
         " 2>&1) || failed \"$out\"\n"
         "out=$(/bin/rm -f -- \"$0\" 2>&1) || failed \"$out\"\n";
}

launcher::Result<launcher::ProcessId> start_cleanup_script(const std::filesystem::path& script) {
  // "$0" names the script for its self-deletion, so it gets the full path.
  return launcher::start_process("/bin/sh", {path_text(std::filesystem::absolute(script))},
                                 script.parent_path());
}

}  // namespace updater
