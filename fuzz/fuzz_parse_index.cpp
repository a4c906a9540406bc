// Feeds arbitrary bytes to the index parser, enciphered and plain, and checks
// that every record it accepts lies inside the buffer.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "kxfile/file.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  for (const bool plain : {false, true}) {
    std::vector<std::uint8_t> buffer(data, data + size);
    const auto parsed =
        plain ? kxfile::parse_index(buffer, kxfile::ByteView{}) : kxfile::parse_index(buffer);
    if (!parsed.ok()) continue;
    std::size_t consumed = 0;
    for (const auto& record : parsed.value()) {
      if (record.name.size() != record.name_len) std::abort();
      consumed += kxfile::kIndexRecordFixedLength + record.name.size();
    }
    if (consumed != size) std::abort();
  }
  return 0;
}
