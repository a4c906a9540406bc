#include "updater/semver.hpp"

#include <gtest/gtest.h>

namespace launcher {
namespace {

struct OrderCase {
  const char* remote;
  const char* local;
  bool newer;
};

class VersionOrder : public testing::TestWithParam<OrderCase> {};

TEST_P(VersionOrder, RemoteIsNewerOnlyWhenItRanksStrictlyAbove) {
  auto result = is_version_newer(GetParam().remote, GetParam().local);
  ASSERT_TRUE(result.ok()) << result.error();
  EXPECT_EQ(*result, GetParam().newer);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, VersionOrder,
    testing::Values(OrderCase{"0.1.9", "0.1.9", false},
                    OrderCase{"0.2.0-beta.1", "0.1.9", true},   // minor decides first
                    OrderCase{"0.1.9-rc.1", "0.1.9", false},    // release ranks above pre-release
                    OrderCase{"0.1.9+build.2", "0.1.9", true},  // build metadata counts
                    OrderCase{"0.1.9", "0.1.9+build.2", false},
                    OrderCase{"0.1.10", "0.1.9", true},  // numbers, not text
                    OrderCase{"1.0.0-alpha.1", "1.0.0-alpha", true},
                    OrderCase{"1.0.0-alpha.beta", "1.0.0-alpha.1", true},  // text above numbers
                    OrderCase{"1.0.0-beta.11", "1.0.0-beta.2", true},
                    OrderCase{"1.0.0-rc.1", "1.0.0-beta.11", true},
                    OrderCase{"0.1.9+build.10", "0.1.9+build.9", true},
                    OrderCase{"0.1.9+01", "0.1.9+1", true},  // more leading zeros rank higher
                    OrderCase{"0.1.9+001", "0.1.9+01", true},
                    OrderCase{"0.1.9+1", "0.1.9+01", false},
                    OrderCase{"0.1.9+a", "0.1.9+99", true},  // numeric below alphanumeric
                    OrderCase{"0.1.9+2.a", "0.1.9+2", true},
                    OrderCase{"18446744073709551615.0.0", "1.0.0", true}));

struct InvalidCase {
  const char* text;
};

class InvalidVersion : public testing::TestWithParam<InvalidCase> {};

TEST_P(InvalidVersion, RemoteIsQuotedExactlyInTheMessage) {
  std::string text = GetParam().text;
  auto result = is_version_newer(text, "0.1.9");
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error().rfind("Invalid remote version '" + text + "': ", 0), 0u)
      << result.error();
}

INSTANTIATE_TEST_SUITE_P(Cases, InvalidVersion,
                         testing::Values(InvalidCase{"v0.1.9"}, InvalidCase{"0.1"},
                                         InvalidCase{" 0.1.9"}, InvalidCase{"0.1.9 "},
                                         InvalidCase{"0.1.9.1"}, InvalidCase{"01.1.9"},
                                         InvalidCase{"0.1.9-01"}, InvalidCase{"0.1.9-"},
                                         InvalidCase{"0.1.9+"}, InvalidCase{"0.1.9-a..b"},
                                         InvalidCase{"0.1.9+b_1"}, InvalidCase{""},
                                         InvalidCase{"18446744073709551616.0.0"}));

TEST(VersionNewer, BuildMetadataMayHaveLeadingZeros) {
  EXPECT_TRUE(parse_semantic_version("0.1.9+007").ok());
}

TEST(VersionNewer, RemoteIsParsedFirstWhenBothAreInvalid) {
  auto result = is_version_newer("x", "y");
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error().rfind("Invalid remote version 'x': ", 0), 0u);
  auto local = is_version_newer("0.1.9", "y");
  ASSERT_FALSE(local.ok());
  EXPECT_EQ(local.error().rfind("Invalid local version 'y': ", 0), 0u);
}

}  // namespace
}  // namespace launcher
