/*
 * Assembles the help text in one string stream: a fixed synopsis, a line for each entry of the
 * given command table, then the site addresses and exit codes. It returns the text without
 * printing it, so the caller picks stdout for help or stderr for an error. The addresses come from
 * the endpoint configuration, which keeps them from being typed a second time here.
 */
#include "usage.hpp"

#include <algorithm>
#include <sstream>

#include "config/endpoints.hpp"

namespace launcher {

std::string invoke_usage(std::span<const CommandEntry> commands) {
  const std::string origin = launcher_endpoints().site_origin;
  std::ostringstream text;
  text << "usage: launcher-invoke COMMAND [JSON-ARGS]\n"
          "       launcher-invoke --help\n"
          "\n"
          "Runs one launcher command without a window, through the launcher's own start-up and\n"
          "dispatcher. Prints every event as {\"event\":NAME,\"payload\":{...}}, then\n"
          "{\"ok\":VALUE} or {\"error\":TEXT}. JSON-ARGS is one JSON object of the command's\n"
          "argument keys (default {}), e.g. '{\"username\":\"demo\",\"password\":\"demo-pass\"}'.\n"
          "\n"
          "Commands and their argument keys (texts; [key] may be left out or null):\n";
  for (const CommandEntry& entry : commands) {
    std::string line = "  " + std::string(entry.name);
    // Pads the name column to 26 characters but keeps at least one space after a long name: a
    // 10-letter name makes 12 characters and grows to 26, a 30-letter one makes 32 and grows to
    // 33.
    line.resize(std::max<std::size_t>(line.size() + 1, 26), ' ');
    // The first empty key ends the list, so keys must fill their slots from the front; optional[i]
    // belongs to keys[i].
    for (std::size_t i = 0; i < entry.keys.size() && !entry.keys[i].empty(); ++i) {
      const std::string key(entry.keys[i]);
      line += entry.optional[i] ? " [" + key + "]" : " " + key;
    }
    // A command without keys would otherwise end in its column padding.
    text << line.substr(0, line.find_last_not_of(' ') + 1) << '\n';
  }
  text << "\n"
          "Site: by default every request goes to the built-in site "
       << origin
       << ".\n"
          "Two environment variables point it elsewhere, e.g. at the local test site\n"
          "(build/test-site DATA_DIR PORT):\n"
          "  ZQ_LAUNCHER_AUTH_BASE_URL  base address of every account and game request\n"
          "                             (built-in: "
       << origin
       << ")\n"
          "  ZQ_LAUNCHER_UPDATE_URL     complete address of the update manifest\n"
          "                             (built-in: "
       << builtin_update_manifest_url()
       << ")\n"
          "  "
       << kRestartCommandVariable
       << "    the COMMAND of a run without arguments (the updater\n"
          "                             starts a launcher again without any)\n"
          "\n"
          "Exit codes: 0 answered, or the command ended the application; 1 the command failed\n"
          "(an unknown command or a bad argument value included); 2 usage.\n";
  return text.str();
}

}  // namespace launcher
