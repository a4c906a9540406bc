/*
 * Checks that is_decrypted answers by comparing the end of a name with a list of suffixes, either
 * the built-in one or one passed in.
 */
#include <gtest/gtest.h>

#include <array>
#include <string_view>

#include "kxfile/file.hpp"

namespace kxfile {
namespace {

TEST(IsDecryptedTest, BuiltInListMatchesSuffixesByteForByte) {
  // No dot is needed, so odds matches through its last three letters; case counts, and ds is too
  // short for dds.
  const struct {
    std::string_view name;
    bool plain;
  } cases[] = {
      {"ui/button.dds", true},  {"dds", true},   {"UI/BUTTON.DDS", false},
      {"textures/odds", true},  {"a.cob", true}, {"a.naf", true},
      {"a.nx3", true},          {"a.nfm", true}, {"a.tga", true},
      {"notes.dds.txt", false}, {"ds", false},   {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_decrypted(c.name), c.plain) << c.name;
}

TEST(IsDecryptedTest, GivenListReplacesTheBuiltInOne) {
  const std::array<std::string_view, 1> ogg = {"ogg"};
  EXPECT_TRUE(is_decrypted("music/theme.ogg", ogg));
  EXPECT_FALSE(is_decrypted("ui/button.dds", ogg));
}

TEST(IsDecryptedTest, EmptyListMatchesNothingAndEmptyExtensionEverything) {
  const std::span<const std::string_view> none;
  // Every string ends with the empty string, so one blank entry matches even an empty name.
  const std::array<std::string_view, 1> blank = {""};
  for (const std::string_view name : {"", "ui/button.dds", "data.000"}) {
    EXPECT_FALSE(is_decrypted(name, none)) << name;
    EXPECT_TRUE(is_decrypted(name, blank)) << name;
  }
}

}  // namespace
}  // namespace kxfile
