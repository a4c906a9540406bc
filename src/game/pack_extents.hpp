// How much of each pack an index uses: what a settle checks the packs against before it cuts
// one back or takes one for the pack that an index needs.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "game/data_index.hpp"
#include "kxfile/file.hpp"

namespace launcher {

struct PackExtent {
  bool used = false;        // some record selects the pack
  std::uint64_t end = 0;    // where the last byte that a record refers to ends
  std::uint64_t total = 0;  // the sum of its records' sizes: a rebuilt pack's length
  // The records, in offset order, follow one another from 0 without gap or overlap: the layout
  // a repack gives a pack (a client compact already keeps its own).
  bool compact = true;
};

// Indexed by pack number; slot 0 stays unused.
using PackExtents = std::array<PackExtent, kPackCount + 1>;

PackExtents pack_extents(const std::vector<kxfile::IndexFile>& records);

}  // namespace launcher
