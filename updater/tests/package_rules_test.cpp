// The limits on a package's directory that the hostile-package tables cannot reach cheaply.
#include "updater/package_rules.hpp"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace updater
