/*
 * Runs excerpt over a table of texts below, at and above the default limit, including a three-byte
 * character near the cut.
 */
#include "lib/text_excerpt.hpp"

#include <gtest/gtest.h>

namespace launcher {
namespace {

TEST(TextExcerpt, ShortTextsStayWholeLongOnesAreCutOnACharacterBoundary) {
  const std::string euro = "\xE2\x82\xAC";  // three bytes
  const std::string at_limit(kExcerptBytes, 'a');
  const struct {
    const char* name;
    std::string text;
    std::string expected;
  } cases[] = {
      {"empty", "", ""},
      {"short", "Sign in first.", "Sign in first."},
      {"exactly the limit", at_limit, at_limit},
      {"one byte over", at_limit + "b", at_limit + "…"},
      {"four megabytes", std::string(4'000'000, 'a'), at_limit + "…"},
      // 199 ASCII bytes, then a sequence that would straddle the limit: it goes whole.
      {"sequence across the limit", std::string(kExcerptBytes - 1, 'a') + euro + "tail",
       std::string(kExcerptBytes - 1, 'a') + "…"},
      {"sequence ending at the limit", std::string(kExcerptBytes - 3, 'a') + euro + "tail",
       std::string(kExcerptBytes - 3, 'a') + euro + "…"},
  };
  // With 199 letters before the euro sign, byte 200 is a continuation byte, so the cut steps back
  // to 199; with 197 letters, byte 200 is the 't' of "tail" and the cut stays.
  for (const auto& c : cases) EXPECT_EQ(excerpt(c.text), c.expected) << c.name;
}

}  // namespace
}  // namespace launcher
