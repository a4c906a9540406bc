/*
 * Patches ZIP packages on disk: each rewrite loads the whole file, changes bytes found by a name
 * or a record signature, and writes the file back. Nothing re-parses the archive, so the edits
 * overwrite fields in place and keep stored offsets valid; only the fake end record adds bytes, at
 * the very end.
 */
#include "zip_tampering.hpp"

#include <gtest/gtest.h>

#include "test_support.hpp"

namespace updater::testing::tampering {

namespace fs = std::filesystem;

// `name` must contain a "|", whose position is used as an index. One byte replaces one byte, so
// name lengths and offsets still fit.
void put_nul_in_name(const fs::path& package, const std::string& name) {
  std::string bytes = testing::read_file(package);
  std::string with_nul = name;
  with_nul[name.find('|')] = '\0';
  int replaced = 0;
  for (size_t at = bytes.find(name); at != std::string::npos; at = bytes.find(name, at + 1)) {
    bytes.replace(at, name.size(), with_nul);
    ++replaced;
  }
  ASSERT_EQ(replaced, 2);  // the entry's own header and the central directory
  testing::write_file(package, bytes);
}

// Lowest byte first: 300 in width 2 becomes 2c 01. Bits above the width are dropped.
void put_number(std::string& bytes, std::uint64_t value, int width, size_t at) {
  std::string field;
  for (int i = 0; i < width; ++i) field += static_cast<char>((value >> (8 * i)) & 0xff);
  if (at == std::string::npos) {
    bytes += field;
  } else {
    bytes.replace(at, field.size(), field);
  }
}

void rename_entry(const fs::path& package, const std::string& from, const std::string& to) {
  std::string bytes = testing::read_file(package);
  for (size_t at = bytes.find(from); at != std::string::npos; at = bytes.find(from, at + 1)) {
    // A `to` of another length would shift everything behind it, while the name lengths and
    // offsets stored in the archive stayed as they were.
    bytes.replace(at, from.size(), to);
  }
  testing::write_file(package, bytes);
}

void declare_size(const fs::path& package, const std::string& name, std::uint32_t size) {
  std::string bytes = testing::read_file(package);
  int patched = 0;
  for (size_t at = bytes.find(name); at != std::string::npos; at = bytes.find(name, at + 1)) {
    // The name follows a 30-byte local header or a 46-byte directory record, so the signature is
    // looked for that far back; other matches are left alone. For a name at 100, the local header
    // starts at 70 and its unpacked size at 92.
    if (at >= 30 && bytes.compare(at - 30, 4, "PK\x03\x04") == 0) {
      put_number(bytes, size, 4, at - 30 + 22);
      ++patched;
    } else if (at >= 46 && bytes.compare(at - 46, 4, "PK\x01\x02") == 0) {
      put_number(bytes, size, 4, at - 46 + 24);
      ++patched;
    }
  }
  ASSERT_EQ(patched, 2);
  testing::write_file(package, bytes);
}

namespace {

// Where the central directory's record of `name` starts; fails the test when it holds none.
size_t directory_record(const std::string& bytes, const std::string& name) {
  for (size_t at = bytes.find(name); at != std::string::npos; at = bytes.find(name, at + 1)) {
    // Passes over the local header's copy of the name, which has no directory signature 46 bytes
    // before it.
    if (at >= 46 && bytes.compare(at - 46, 4, "PK\x01\x02") == 0) return at - 46;
  }
  ADD_FAILURE() << "no directory record of " << name;
  return std::string::npos;
}

}  // namespace

std::uint32_t header_offset(const fs::path& package, const std::string& name) {
  const std::string bytes = testing::read_file(package);
  const size_t record = directory_record(bytes, name);
  // The test has already been marked as failed by then; 0 by itself can also be a real offset,
  // that of an entry at the start of the file.
  if (record == std::string::npos) return 0;
  std::uint32_t offset = 0;
  // Runs from the highest byte down, undoing put_number: 2c 01 00 00 gives 300.
  for (int i = 4; i-- > 0;)
    offset = (offset << 8) | static_cast<unsigned char>(bytes[record + 42 + i]);
  return offset;
}

void set_header_offset(const fs::path& package, const std::string& name, std::uint32_t offset) {
  std::string bytes = testing::read_file(package);
  const size_t record = directory_record(bytes, name);
  if (record == std::string::npos) return;
  put_number(bytes, offset, 4, record + 42);
  testing::write_file(package, bytes);
}

void claim_entries(const fs::path& package, std::uint64_t count) {
  std::string bytes = testing::read_file(package);
  // The explicit length 4 fits the signature; the last match is taken. A package without a 64-bit
  // end record fails here, before anything is written.
  const size_t record = bytes.rfind(std::string("PK\x06\x06", 4));
  ASSERT_NE(record, std::string::npos);
  put_number(bytes, count, 8, record + 24);
  put_number(bytes, count, 8, record + 32);
  testing::write_file(package, bytes);
}

void hide_behind_an_empty_end_record(const fs::path& package) {
  std::string bytes = testing::read_file(package);
  // Searched before the fake record is appended, so this finds the real one.
  const size_t end = bytes.rfind(std::string("PK\x05\x06", 4));
  ASSERT_NE(end, std::string::npos);
  std::string empty_end("PK\x05\x06", 4);
  empty_end += std::string(18, '\0');
  // The fake record is 4 signature bytes and 18 zeros, so 22 goes into the real record's comment
  // length. This fits a package that has no comment yet.
  put_number(bytes, empty_end.size(), 2, end + 20);
  testing::write_file(package, bytes + empty_end);
}

}  // namespace updater::testing::tampering
