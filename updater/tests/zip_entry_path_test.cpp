/*
 * Runs enclosed_entry_path over a table of stored entry names and checks either the relative path
 * it gives or its refusal. A row with an expected path must succeed with exactly that path; a row
 * without one must fail with the fixed error text.
 */
#include "updater/zip_entry_path.hpp"

#include <gtest/gtest.h>

#include <optional>

namespace updater {
namespace {

struct EntryPathCase {
  const char* label;
  // A std::string rather than a plain pointer, so that a name can hold a NUL: the last row passes
  // the length 3 because "a\0b" would otherwise end after "a".
  std::string name;
  std::optional<std::string> relative;  // nullopt: rejected
};

class EntryPathRule : public ::testing::TestWithParam<EntryPathCase> {};

TEST_P(EntryPathRule, KeepsEveryEntryInsideTheExtractionFolder) {
  const EntryPathCase& row = GetParam();
  auto result = enclosed_entry_path(row.name);
  if (row.relative) {
    // Stops the row here on failure, so that the path is not read from a failed result.
    ASSERT_TRUE(result.ok()) << result.error();
    // Compared in the generic form, whose separator is "/" on every platform.
    EXPECT_EQ(result->generic_string(), *row.relative);
  } else {
    ASSERT_FALSE(result.ok()) << result->generic_string();
    EXPECT_EQ(result.error(), "Update package contains an invalid path");
  }
}

// Labels become the test names, so they must be unique and use only letters, digits and
// underscores. "a/../../b/x" is refused although names follow: "a" goes on, the first ".." takes
// it off, and the second finds nothing left.
INSTANTIATE_TEST_SUITE_P(
    Names, EntryPathRule,
    ::testing::Values(EntryPathCase{"plain_file", "launcher", "launcher"},
                      EntryPathCase{"nested_file", "bin/data/x.pak", "bin/data/x.pak"},
                      EntryPathCase{"backslash_separates", "bin\\updater", "bin/updater"},
                      EntryPathCase{"folder_entry", "assets/", "assets"},
                      EntryPathCase{"dot_components_skipped", "./a/./b.txt", "a/b.txt"},
                      EntryPathCase{"double_separator", "a//b.txt", "a/b.txt"},
                      EntryPathCase{"parent_inside_resolved", "a/../b.txt", "b.txt"},
                      EntryPathCase{"parent_back_to_top_then_down", "a/b/../../c", "c"},
                      EntryPathCase{"colon_later_in_name", "a/C:b", "a/C:b"},
                      EntryPathCase{"parent_at_start", "../evil.dll", std::nullopt},
                      EntryPathCase{"parent_after_dot", "./../evil", std::nullopt},
                      EntryPathCase{"climbs_below_top_midway", "a/../../b/x", std::nullopt},
                      EntryPathCase{"climbs_with_backslashes", "a\\..\\..\\x", std::nullopt},
                      EntryPathCase{"drive_with_slash", "C:/x.dll", std::nullopt},
                      EntryPathCase{"drive_relative", "c:x.dll", std::nullopt},
                      EntryPathCase{"leading_slash", "/x.dll", std::nullopt},
                      EntryPathCase{"leading_backslash", "\\x.dll", std::nullopt},
                      EntryPathCase{"network_share", "\\\\server\\share\\x", std::nullopt},
                      EntryPathCase{"nul_character", std::string("a\0b", 3), std::nullopt}),
    [](const ::testing::TestParamInfo<EntryPathCase>& info) { return info.param.label; });

}  // namespace
}  // namespace updater
