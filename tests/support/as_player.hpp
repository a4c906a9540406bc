// For tests that start a program as an ordinary player while the test runs as root: root passes
// over file permissions, a player does not.
#pragma once

#include <unistd.h>

#include <string>
#include <vector>

namespace launcher::testing {

// Put before a program and its arguments, runs it, and all it starts, as root without its right
// to pass over file permissions: a player's rights over the files of others.
inline const std::vector<std::string> kAsPlayer = {
    "/usr/bin/setpriv", "--inh-caps=-dac_override,-dac_read_search,-fowner",
    "--bounding-set=-dac_override,-dac_read_search,-fowner"};

// A player's rights: root drops those that pass over file permissions, anyone else has none.
inline std::vector<std::string> as_player() {
  return ::geteuid() == 0 ? kAsPlayer : std::vector<std::string>{};
}

}  // namespace launcher::testing
