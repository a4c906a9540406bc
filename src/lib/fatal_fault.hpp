// A fault that ends the current command at once: a broken lock or a broken invariant. The
// dispatcher catches it at the task's edge, writes its text to standard error and answers the
// call with it; the rest of the program goes on.
#pragma once

#include <stdexcept>

namespace launcher {

class FatalFault : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace launcher
