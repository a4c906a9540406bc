// Reading and writing the archive index "data.000" of a client folder.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "kxfile/file.hpp"
#include "lib/result.hpp"

namespace launcher {

inline constexpr std::string_view kDataIndexFileName = "data.000";

// The packs are numbered 1 to kPackCount.
inline constexpr std::uint8_t kPackCount = 8;

// "data.001" to "data.008" for pack numbers 1 to 8.
std::string pack_file_name(std::uint8_t pack_number);

// The records of "data.000" in file order.
Result<std::vector<kxfile::IndexFile>> read_data_index(const std::filesystem::path& client_folder);

// The records of an index file of any name (a backup of "data.000"), with the same messages.
Result<std::vector<kxfile::IndexFile>> read_data_index_file(const std::filesystem::path& path);

// The enciphered bytes of an index holding `records` in list order.
Result<std::vector<std::uint8_t>> encode_data_index(const std::vector<kxfile::IndexFile>& records);

// "data.000.patch.tmp" in `client_folder`: where a new index waits before it is swapped in.
std::filesystem::path data_index_temp_path(const std::filesystem::path& client_folder);

// Writes the enciphered index to "data.000.patch.tmp" in `client_folder` (a new file in place of
// any leftover, synced to the disk) and returns that path.
Result<std::filesystem::path> write_data_index_temp(const std::filesystem::path& client_folder,
                                                    const std::vector<kxfile::IndexFile>& records);

// An entry's name ("entry hash") as text: UTF-8, invalid sequences replaced by U+FFFD.
std::string entry_hash_string(const kxfile::IndexFile& record);

}  // namespace launcher
