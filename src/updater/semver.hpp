// Semantic Versioning 2.0.0: strict parsing and a total order that also ranks build metadata.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "lib/result.hpp"

namespace launcher {

struct SemanticVersion {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  std::vector<std::string> pre_release;
  std::vector<std::string> build;
};

// Accepts exactly MAJOR.MINOR.PATCH[-PRE][+BUILD]; the error describes the first fault.
Result<SemanticVersion> parse_semantic_version(std::string_view text);

// Negative, zero or positive as `a` ranks below, equal to or above `b`. Build metadata decides
// ties that the standard's precedence leaves open.
int compare_versions(const SemanticVersion& a, const SemanticVersion& b);

// True only when `remote` ranks strictly above `local`.
Result<bool> is_version_newer(std::string_view remote, std::string_view local);

}  // namespace launcher
