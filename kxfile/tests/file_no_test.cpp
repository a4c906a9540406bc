#include <gtest/gtest.h>

#include <string_view>

#include "kxfile/name.hpp"

namespace kxfile {
namespace {

TEST(GetFileNoTest, KnownNames) {
  const struct {
    const char* label;
    std::string_view name;
    int pack;
  } cases[] = {
      {"empty name", "", 1},
      {"lower case", "abc", 3},
      {"upper case is lower-cased first", "ABC", 3},
      // The hash is -1770293738; its own low bits would give 7.
      {"negative hash uses its absolute value", "game.exe", 3},
      {"hash equal to the most negative value", "alxexlnb", 1},
      {"non-ASCII capitals are lower-cased",
       "\xC3\x84"
       "BC.DDS",
       2},  // ÄBC.DDS
      {"same name in lower case",
       "\xC3\xA4"
       "bc.dds",
       2},
      // ΟΔΟΣ lower-cases to οδος with a final sigma; a plain σ would give 5.
      {"final sigma at the end of a word", "\xCE\x9F\xCE\x94\xCE\x9F\xCE\xA3", 4},
      // ΣΑ keeps the ordinary σ at the start of a word.
      {"ordinary sigma elsewhere", "\xCE\xA3\xCE\x91", 8},
      {"ill-formed UTF-8 bytes are hashed as they are",
       "\xFF"
       "ABC",
       4},
  };
  for (const auto& c : cases) EXPECT_EQ(get_file_no(c.name), c.pack) << c.label;
}

}  // namespace
}  // namespace kxfile
