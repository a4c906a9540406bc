/*
 * Drives BufferedReader and BufferedWriter as a pair: for each list of reads, one reader over a
 * pack of generated bytes seeks and copies into one writer over a new file. The same reads are
 * taken as plain substrings of the generated bytes, and the rebuilt file must equal their
 * concatenation. Reader and writer live through all reads of a case, so whatever an earlier read
 * left buffered is still there for the next one.
 */
#include "game/buffered_pack_io.hpp"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "game/test_temp_folder.hpp"
#include "game/tests/file_helpers.hpp"

namespace launcher {
namespace {

using testing::read_file;
using testing::write_file;

struct Read {
  std::uint64_t offset;
  std::uint64_t size;
};

constexpr std::size_t kPackLength = 40000;

// Reads through the buffer, file to file, or both; whatever path a read takes, the rebuilt
// file must hold exactly the pack's bytes in the order asked, and a read cut short by the end
// of the pack must say how much came.
TEST(BufferedPackIo, CopiesEveryReadExactlyWhateverItsSizeAndPosition) {
  const struct {
    const char* label;
    std::vector<Read> reads;
  } cases[] = {
      {"consecutive small entries", {{0, 100}, {100, 50}, {150, 0}, {150, 8000}}},
      {"gaps inside the buffer and beyond it", {{10, 20}, {5000, 10}, {30000, 100}}},
      {"one small entry twice", {{200, 300}, {200, 300}}},
      {"one large entry twice", {{1000, 20000}, {1000, 20000}}},
      {"large entries at unaligned offsets", {{3, 5}, {8191, 8193}, {16384, 9000}}},
      {"a small read within what a large copy passed", {{100, 12000}, {500, 10}, {12100, 4}}},
      {"small entry running past the end", {{39990, 100}}},
      {"large entry running past the end", {{30000, 20000}}},
      {"entry starting past the end", {{kPackLength + 5, 10}}},
  };
  std::string pack_bytes(kPackLength, '\0');
  // The fixed seed gives the same bytes on each run, so a failure can be repeated. Bytes without a
  // pattern make a copy from a wrong offset show as a difference.
  std::mt19937 random(3);
  for (char& c : pack_bytes) c = static_cast<char>(random());

  for (const auto& c : cases) {
    TempFolder folder;
    write_file(folder.path() / "pack", pack_bytes);
    BinaryFile pack;
    BinaryFile rebuilt;
    ASSERT_FALSE(BinaryFile::open(folder.path() / "pack", BinaryFile::Mode::read, pack));
    ASSERT_FALSE(
        BinaryFile::open(folder.path() / "rebuilt", BinaryFile::Mode::write_truncate, rebuilt));
    BufferedReader reader(pack);
    BufferedWriter writer(rebuilt);

    std::string expected;
    for (const Read& read : c.reads) {
      // substr stops at the end of the string, so {39990, 100} expects 10 bytes and {30000, 20000}
      // expects 10000. It throws for an offset beyond the length, so the read at 40005 takes the
      // empty string instead.
      const std::string live =
          read.offset < kPackLength ? pack_bytes.substr(read.offset, read.size) : "";
      expected += live;
      ASSERT_FALSE(reader.seek(read.offset)) << c.label;
      std::uint64_t copied = 0;
      // Running past the end is no error: only the count in copied tells of the shortfall.
      ASSERT_FALSE(reader.copy_to(writer, read.size, copied)) << c.label;
      EXPECT_EQ(copied, live.size()) << c.label << ", read at " << read.offset;
    }
    // Flush and close come before read_file, which opens the file anew by its path and would miss
    // bytes still held in the writer.
    ASSERT_FALSE(writer.flush()) << c.label;
    ASSERT_FALSE(rebuilt.close()) << c.label;
    EXPECT_EQ(read_file(folder.path() / "rebuilt"), expected) << c.label;
  }
}

}  // namespace
}  // namespace launcher
