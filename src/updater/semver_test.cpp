/*
 * Table-driven tests that pin how two versions are ranked and which texts are refused. Each row of
 * a table becomes its own test: the first suite passes a remote and a local version to
 * is_version_newer and compares the answer, the second expects a failure that quotes the bad text.
 * The plain tests at the end cover parsing a build part on its own and the order in which the two
 * arguments are checked.
 */
#include "updater/semver.hpp"

#include <gtest/gtest.h>

namespace launcher {
namespace {

struct OrderCase {
  const char* name;
  const char* remote;
  const char* local;
  bool newer;
};

class VersionOrder : public testing::TestWithParam<OrderCase> {};

TEST_P(VersionOrder, RemoteIsNewerOnlyWhenItRanksStrictlyAbove) {
  auto result = is_version_newer(GetParam().remote, GetParam().local);
  // A failed result holds no answer, so the test must stop here before the next line dereferences
  // it.
  ASSERT_TRUE(result.ok()) << result.error();
  EXPECT_EQ(*result, GetParam().newer);
}

// Parts made of digits compare as numbers: 0.1.10 is above 0.1.9 because 10 > 9, though as text it
// would sort below. Build metadata counts too, and between equal numbers the one with more leading
// zeros wins, so +001 > +01 > +1. The largest major is 2^64 - 1, the top of an unsigned 64-bit
// number. The last argument names each test after its row, so names must be unique within the
// table.
INSTANTIATE_TEST_SUITE_P(
    Cases, VersionOrder,
    testing::Values(OrderCase{"Equal", "0.1.9", "0.1.9", false},
                    OrderCase{"MinorDecidesFirst", "0.2.0-beta.1", "0.1.9", true},
                    OrderCase{"ReleaseAbovePreRelease", "0.1.9-rc.1", "0.1.9", false},
                    OrderCase{"BuildMetadataCounts", "0.1.9+build.2", "0.1.9", true},
                    OrderCase{"BuildMetadataCountsLocally", "0.1.9", "0.1.9+build.2", false},
                    OrderCase{"NumbersNotText", "0.1.10", "0.1.9", true},
                    OrderCase{"LongerPreRelease", "1.0.0-alpha.1", "1.0.0-alpha", true},
                    OrderCase{"TextAboveNumbers", "1.0.0-alpha.beta", "1.0.0-alpha.1", true},
                    OrderCase{"PreReleaseNumbers", "1.0.0-beta.11", "1.0.0-beta.2", true},
                    OrderCase{"PreReleaseText", "1.0.0-rc.1", "1.0.0-beta.11", true},
                    OrderCase{"BuildNumbers", "0.1.9+build.10", "0.1.9+build.9", true},
                    OrderCase{"MoreLeadingZerosRankHigher", "0.1.9+01", "0.1.9+1", true},
                    OrderCase{"MoreLeadingZerosRankHigherAgain", "0.1.9+001", "0.1.9+01", true},
                    OrderCase{"FewerLeadingZerosRankLower", "0.1.9+1", "0.1.9+01", false},
                    OrderCase{"NumericBelowAlphanumeric", "0.1.9+a", "0.1.9+99", true},
                    OrderCase{"LongerBuild", "0.1.9+2.a", "0.1.9+2", true},
                    OrderCase{"LargestMajor", "18446744073709551615.0.0", "1.0.0", true}),
    [](const auto& info) { return std::string(info.param.name); });

struct InvalidCase {
  const char* name;
  const char* text;
};

class InvalidVersion : public testing::TestWithParam<InvalidCase> {};

TEST_P(InvalidVersion, RemoteIsQuotedExactlyInTheMessage) {
  std::string text = GetParam().text;
  auto result = is_version_newer(text, "0.1.9");
  ASSERT_FALSE(result.ok());
  // Searching backwards from position 0 can match only at the very start, so 0 means the message
  // begins with this prefix; the parser's detail after the colon is left open.
  EXPECT_EQ(result.error().rfind("Invalid remote version '" + text + "': ", 0), 0u)
      << result.error();
}

// MajorOverflow is 2^64, one more than the largest major the order table accepts.
INSTANTIATE_TEST_SUITE_P(
    Cases, InvalidVersion,
    testing::Values(InvalidCase{"LeadingV", "v0.1.9"}, InvalidCase{"TwoParts", "0.1"},
                    InvalidCase{"LeadingBlank", " 0.1.9"}, InvalidCase{"TrailingBlank", "0.1.9 "},
                    InvalidCase{"FourParts", "0.1.9.1"}, InvalidCase{"LeadingZeroMajor", "01.1.9"},
                    InvalidCase{"LeadingZeroPreRelease", "0.1.9-01"},
                    InvalidCase{"EmptyPreRelease", "0.1.9-"}, InvalidCase{"EmptyBuild", "0.1.9+"},
                    InvalidCase{"EmptyPreReleasePart", "0.1.9-a..b"},
                    InvalidCase{"UnderscoreInBuild", "0.1.9+b_1"}, InvalidCase{"Empty", ""},
                    InvalidCase{"MajorOverflow", "18446744073709551616.0.0"}),
    [](const auto& info) { return std::string(info.param.name); });

// The same zeros are refused in a numeric pre-release part, as 0.1.9-01 in the table above shows.
TEST(VersionNewer, BuildMetadataMayHaveLeadingZeros) {
  EXPECT_TRUE(parse_semantic_version("0.1.9+007").ok());
}

TEST(VersionNewer, RemoteIsParsedFirstWhenBothAreInvalid) {
  auto result = is_version_newer("x", "y");
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error().rfind("Invalid remote version 'x': ", 0), 0u);
  // With a valid remote the local text gets its turn, and the message names that side instead.
  auto local = is_version_newer("0.1.9", "y");
  ASSERT_FALSE(local.ok());
  EXPECT_EQ(local.error().rfind("Invalid local version 'y': ", 0), 0u);
}

}  // namespace
}  // namespace launcher
