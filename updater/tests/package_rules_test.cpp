// The limits on a package's directory that the hostile-package tables cannot reach cheaply.
#include "updater/package_rules.hpp"

#include <gtest/gtest.h>

#include <filesystem>

namespace updater {
namespace {

TEST(PackageRules, EntryCountUpToTheCapPasses) {
  EXPECT_TRUE(check_entry_count(0).ok());
  EXPECT_TRUE(check_entry_count(kMaxEntries).ok());
  auto refused = check_entry_count(kMaxEntries + 1);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(), "Update package is too large: more than 1000000 entries");
}

TEST(PackageRules, UnpackedSizeStopsAtTheCapWithoutOverflowing) {
  UnpackedSize size;
  ASSERT_TRUE(size.add(kMaxUnpackedBytes - 1).ok());
  ASSERT_TRUE(size.add(1).ok());
  EXPECT_EQ(size.total(), kMaxUnpackedBytes);
  auto refused = size.add(UINT64_MAX);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(), "Update package is too large: more than 4294967296 bytes unpacked");
  EXPECT_EQ(size.total(), kMaxUnpackedBytes);
}

// Two paths, and whether they name one place in the install folder on Linux and on Windows.
struct PlaceCase {
  const char* label;
  std::filesystem::path a;
  std::filesystem::path b;
  bool same_on_linux;
  bool same_on_windows;
};

class SameInstallPlace : public ::testing::TestWithParam<PlaceCase> {};

// The launcher's own file is told by this: a package entry naming it in another way must still go
// in last.
TEST_P(SameInstallPlace, AsTheDiskTellsNamesApart) {
#ifdef _WIN32
  const bool expected = GetParam().same_on_windows;
#else
  const bool expected = GetParam().same_on_linux;
#endif
  EXPECT_EQ(same_install_place(GetParam().a, GetParam().b), expected);
  EXPECT_EQ(same_install_place(GetParam().b, GetParam().a), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Paths, SameInstallPlace,
    ::testing::Values(
        PlaceCase{"same_path", "i/launcher", "i/launcher", true, true},
        PlaceCase{"dot_segments", "i/./sub/../launcher", "i/launcher", true, true},
        PlaceCase{"other_letter_case", "i/Launcher.EXE", "i/launcher.exe", false, true},
        PlaceCase{"other_letter_case_of_the_folder", "I/launcher", "i/launcher", false, true},
        PlaceCase{"other_name", "i/launcher2", "i/launcher", false, false},
        PlaceCase{"other_folder", "j/launcher", "i/launcher", false, false}),
    [](const ::testing::TestParamInfo<PlaceCase>& info) { return info.param.label; });

}  // namespace
}  // namespace updater
