// Rewrites of a written ZIP package's bytes that no archiver would make: the hostile packages of
// the updater's tests. Each fails the running test when the package lacks what it rewrites.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace updater::testing::tampering {

// Little-endian `value` in `width` bytes, written over `bytes` at `at` or appended when `at` is
// npos.
void put_number(std::string& bytes, std::uint64_t value, int width, size_t at = std::string::npos);

// Puts a NUL in place of the "|" in `name`, wherever the archive stores the name.
void put_nul_in_name(const std::filesystem::path& package, const std::string& name);

// Renames the entry `from` to `to` (of the same length) wherever the archive stores its name.
void rename_entry(const std::filesystem::path& package, const std::string& from,
                  const std::string& to);

// Declares `size` as the unpacked size of the entry `name`, in its own header and in the
// central directory, leaving its content as it is.
void declare_size(const std::filesystem::path& package, const std::string& name,
                  std::uint32_t size);

// Where the central directory says the entry `name`'s own header starts, and a rewrite of that
// offset: two records pointing into one stretch of data.
std::uint32_t header_offset(const std::filesystem::path& package, const std::string& name);
void set_header_offset(const std::filesystem::path& package, const std::string& name,
                       std::uint32_t offset);

// Claims `count` entries, on this disk and in total, in the archive's 64-bit end record.
void claim_entries(const std::filesystem::path& package, std::uint64_t count);

// Appends an empty end record as the archive's comment: a reader that takes the end record
// nearest the end sees an archive without entries.
void hide_behind_an_empty_end_record(const std::filesystem::path& package);

}  // namespace updater::testing::tampering
