/*
 * Maps each error kind to a string literal; Unknown leaves the switch and shares the final return
 * with any value outside the enum.
 */
#include "kxfile/error.hpp"

namespace kxfile {

std::string_view error_text(KXError error) {
  switch (error) {
    case KXError::NoHash:
      return "No hash was provided";
    case KXError::InvalidDepth:
      return "Invalid depth value";
    case KXError::InvalidCharacter:
      return "Invalid character in input";
    case KXError::InvalidLength:
      return "Invalid buffer or data length";
    case KXError::Unknown:
      break;
  }
  return "Unknown error";
}

}  // namespace kxfile
