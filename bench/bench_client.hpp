// Generated game clients for the benchmarks: eight packs and an enciphered index, written
// streaming so that even a large client never sits in memory.
#pragma once

#include <cstdint>
#include <filesystem>

namespace launcher {

// Writes `entry_count` entries of `entry_size` random bytes into the packs of `folder`, each
// followed by `dead_gap` bytes that no record refers to, and the index over them. Answers
// whether every file was written.
bool write_bench_client(const std::filesystem::path& folder, std::uint64_t entry_count,
                        std::uint32_t entry_size, std::uint32_t dead_gap);

}  // namespace launcher
