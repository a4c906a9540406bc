/*
 * Pins the text that error_text returns for the listed KXError kinds, compared in full, so that a
 * change of wording, case or punctuation fails here.
 */
#include "kxfile/error.hpp"

#include <gtest/gtest.h>

namespace kxfile {
namespace {

TEST(KXErrorTest, EachKindHasItsFixedText) {
  const struct {
    KXError kind;
    std::string_view text;
  } cases[] = {
      {KXError::NoHash, "No hash was provided"},
      {KXError::InvalidDepth, "Invalid depth value"},
      {KXError::InvalidCharacter, "Invalid character in input"},
      {KXError::InvalidLength, "Invalid buffer or data length"},
      {KXError::Unknown, "Unknown error"},
  };
  for (const auto& c : cases) EXPECT_EQ(error_text(c.kind), c.text);
}

}  // namespace
}  // namespace kxfile
