#include "game/pack_extents.hpp"

#include <algorithm>
#include <utility>

#include "kxfile/name.hpp"

namespace launcher {

PackExtents pack_extents(const std::vector<kxfile::IndexFile>& records) {
  PackExtents extents;
  std::array<std::vector<std::pair<std::uint32_t, std::uint32_t>>, kPackCount + 1> spans;
  for (const kxfile::IndexFile& record : records) {
    const std::uint8_t pack = kxfile::get_file_no(entry_hash_string(record));
    PackExtent& extent = extents[pack];
    extent.used = true;
    extent.end = std::max<std::uint64_t>(extent.end, std::uint64_t{record.offset} + record.size);
    extent.total += record.size;
    spans[pack].emplace_back(record.offset, record.size);
  }
  for (std::uint8_t pack = 1; pack <= kPackCount; ++pack) {
    // Empty records first among equal offsets: a repack gives one the offset reached at its
    // turn, which the next record starts at too.
    std::sort(spans[pack].begin(), spans[pack].end());
    std::uint64_t next = 0;
    for (const auto& [offset, size] : spans[pack]) {
      if (offset != next) extents[pack].compact = false;
      next += size;
    }
  }
  return extents;
}

}  // namespace launcher
