/*
 * Checks the built-in tables for consistency: a depth alphabet without repeats, an encoding table
 * that permutes its admissible characters, and a decoding table that undoes it. The list of plain
 * extensions is pinned together with its order.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <set>

#include "kxfile/builtin.hpp"

namespace kxfile {
namespace {

bool is_printable_ascii(std::uint8_t code) { return code >= 0x20 && code <= 0x7e; }

TEST(BuiltinTablesTest, AlphabetHoldsDistinctPrintableSymbolsWithoutBlank) {
  const auto alphabet = builtin_alphabet();
  // A set drops repeats, so a size of 84 means 84 different symbols.
  const std::set<std::uint8_t> distinct(alphabet.begin(), alphabet.end());
  EXPECT_EQ(distinct.size(), 84u);
  for (const std::uint8_t symbol : alphabet) {
    EXPECT_TRUE(is_printable_ascii(symbol) && symbol != ' ') << int{symbol};
  }
}

TEST(BuiltinTablesTest, EncodingTablePermutesTheAdmissibleCharacters) {
  const auto table = builtin_encoding_table();
  std::set<std::uint8_t> admissible;
  for (std::size_t code = 0; code < table.size(); ++code)
    if (table[code] != 0) admissible.insert(static_cast<std::uint8_t>(code));

  EXPECT_EQ(table[0], 0);
  // Two characters with the same image would make this set smaller than admissible, so equality
  // below proves a one-to-one mapping.
  std::set<std::uint8_t> images;
  for (const std::uint8_t code : admissible) {
    EXPECT_TRUE(is_printable_ascii(code)) << int{code};
    images.insert(table[code]);
  }
  EXPECT_EQ(images, admissible) << "every admissible character maps to an admissible one, once";
  for (const std::uint8_t symbol : builtin_alphabet())
    EXPECT_TRUE(admissible.contains(symbol)) << symbol;
}

TEST(BuiltinTablesTest, DecodingTableInvertsTheEncodingTable) {
  const auto encode = builtin_encoding_table();
  const auto decode = builtin_decoding_table();
  for (std::size_t code = 0; code < encode.size(); ++code) {
    if (encode[code] != 0) {
      EXPECT_EQ(decode[encode[code]], code);
    } else {
      // Admissible characters map onto themselves as a set, so no image lands on an inadmissible
      // code and its decoding entry must be 0.
      EXPECT_EQ(decode[code], 0) << "inadmissible code " << code;
    }
  }
}

TEST(BuiltinTablesTest, PlainExtensionsInTheirOrder) {
  const auto list = builtin_plain_extensions();
  EXPECT_TRUE(std::ranges::equal(
      list, std::array<std::string_view, 6>{"dds", "cob", "naf", "nx3", "nfm", "tga"}));
}

}  // namespace
}  // namespace kxfile
