// Acting as another local user in tests that prepare folders the way an attacker would.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace launcher::testing {

// Runs `command` with sh as the user nobody, who owns nothing of the test's.
inline void as_nobody(const std::string& command) {
  const std::string line =
      "setpriv --reuid=nobody --regid=nogroup --clear-groups sh -c '" + command + "'";
  ASSERT_EQ(std::system(line.c_str()), 0) << line;
}

}  // namespace launcher::testing
