// A fault that ends the current command without an answer to the page: a broken lock or a
// broken invariant, never a user-facing message. The dispatcher catches it at the task's edge
// and writes its text to standard error; the rest of the program goes on.
#pragma once

#include <stdexcept>

namespace launcher {

class FatalFault : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace launcher
