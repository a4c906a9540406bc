// Feeds arbitrary bytes to the version parser, whole and split in two: it must answer a version
// or a reason, never crash, and the order it gives accepted versions must be consistent.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "updater/semver.hpp"

namespace {

int sign(int value) { return (value > 0) - (value < 0); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace launcher;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (auto whole = parse_semantic_version(text)) {
    if (compare_versions(*whole, *whole) != 0) std::abort();
    auto newer = is_version_newer(text, text);
    if (!newer || *newer) std::abort();
  }
  const std::size_t middle = size / 2;
  auto first = parse_semantic_version(text.substr(0, middle));
  auto second = parse_semantic_version(text.substr(middle));
  if (first && second &&
      sign(compare_versions(*first, *second)) != -sign(compare_versions(*second, *first))) {
    std::abort();
  }
  return 0;
}
