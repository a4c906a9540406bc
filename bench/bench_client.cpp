/*
 * Builds a synthetic client by appending every entry to the pack that its name maps to and noting
 * a record for it. One random chunk serves all entries, and its fixed seed gives the same bytes on
 * each run. The index comes last, through a temporary file renamed to data.000, so a failed pack
 * write leaves any earlier index in place.
 */
#include "bench/bench_client.hpp"

#include <array>
#include <random>
#include <string>
#include <vector>

#include "game/binary_file.hpp"
#include "game/data_index.hpp"
#include "kxfile/name.hpp"

namespace launcher {

bool write_bench_client(const std::filesystem::path& folder, std::uint64_t entry_count,
                        std::uint32_t entry_size, std::uint32_t dead_gap) {
  std::array<BinaryFile, 9> packs;
  std::array<std::uint64_t, 9> sizes{};
  for (std::uint8_t p = 1; p <= 8; ++p) {
    if (BinaryFile::open(folder / pack_file_name(p), BinaryFile::Mode::write_truncate, packs[p])) {
      return false;
    }
  }
  std::string chunk(std::size_t{entry_size} + dead_gap, '\0');
  std::mt19937 random(7);
  for (char& c : chunk) c = static_cast<char>(random());
  std::vector<kxfile::IndexFile> records;
  for (std::uint64_t i = 0; i < entry_count; ++i) {
    std::string name = "bench/entry" + std::to_string(i) + ".bin";
    const std::uint8_t p = kxfile::get_file_no(name);
    // The offset is the pack's length before this write: with 1 MiB entries and a gap of 4096, a
    // pack's second entry starts at 1,052,672.
    records.push_back({name, static_cast<std::uint32_t>(sizes[p]), entry_size,
                       static_cast<std::uint8_t>(name.size())});
    if (packs[p].write(chunk.data(), chunk.size())) return false;
    sizes[p] += chunk.size();
  }
  auto temp = write_data_index_temp(folder, records);
  if (!temp) return false;
  std::error_code error;
  std::filesystem::rename(*temp, folder / "data.000", error);
  return !error;
}

}  // namespace launcher
