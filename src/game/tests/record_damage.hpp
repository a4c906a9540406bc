// What a disk fault can make of one of the launcher's own small records: every version of it
// that a settle must never act on as it stands.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace launcher::testing {

// (what was done, the damaged bytes): emptied; cut short after every line and in the middle of
// each; one bit flipped in every `stride`-th byte, a different bit from one to the next so that
// every bit position is met; and, for a record that ends in a digest line, the same record
// without it and with the header's format version set back to 1, as the launcher wrote it
// before records carried a digest.
inline std::vector<std::pair<std::string, std::string>> damaged_versions(const std::string& record,
                                                                         std::size_t stride = 1) {
  std::vector<std::pair<std::string, std::string>> versions{{"emptied", ""}};
  std::size_t line_start = 0;
  for (std::size_t end = record.find('\n'); end != std::string::npos;
       line_start = end + 1, end = record.find('\n', line_start)) {
    const std::size_t middle = line_start + (end - line_start) / 2;
    versions.emplace_back("cut at " + std::to_string(middle), record.substr(0, middle));
    if (end + 1 < record.size()) {
      versions.emplace_back("cut at " + std::to_string(end + 1), record.substr(0, end + 1));
    }
  }
  for (std::size_t i = 0; i < record.size(); i += stride) {
    const int bit = static_cast<int>((i / stride) % 8);
    std::string flipped = record;
    flipped[i] = static_cast<char>(flipped[i] ^ (1 << bit));
    versions.emplace_back("bit " + std::to_string(bit) + " of byte " + std::to_string(i),
                          std::move(flipped));
  }
  const std::size_t digest_line = record.rfind("\nsha256 ");
  const std::size_t version = record.find(" 2\n");
  if (digest_line != std::string::npos && version < record.find('\n')) {
    std::string old_format = record.substr(0, digest_line + 1);
    old_format.replace(version, 3, " 1\n");
    versions.emplace_back("old format without digest", std::move(old_format));
  }
  return versions;
}

}  // namespace launcher::testing
