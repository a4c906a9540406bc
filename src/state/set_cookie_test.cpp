/*
 * Runs the parser and the visible-ASCII check on literal headers. Accepted headers sit in a table
 * with the name, value and deletion decision expected of them; refused ones are looped over, and
 * each failure message names the header at fault.
 */
#include "state/set_cookie.hpp"

#include <gtest/gtest.h>

namespace launcher {
namespace {

struct KeptOrDeleted {
  const char* header;
  const char* name;
  const char* value;
  bool deleted;
};

TEST(ParseSetCookie, NameValueAndDeletionDecision) {
  // The rows cover trimming, splitting at the first '=', and Max-Age. Among them, a 23-digit age
  // must not overflow into a deletion, and a later valid age replaces an earlier one while "never"
  // does not.
  const KeptOrDeleted cases[] = {
      {"session=abc", "session", "abc", false},
      {"  session =  abc ; Path=/; HttpOnly", "session", "abc", false},
      {"a=1=2", "a", "1=2", false},
      {"a=%41%42", "a", "%41%42", false},
      {"a=\"quoted value\"", "a", "\"quoted value\"", false},
      {"a=", "a", "", true},
      {"a=   ; Path=/", "a", "", true},
      {"a=1; Max-Age=0", "a", "1", true},
      {"a=1; Max-Age=-1", "a", "1", true},
      {"a=1; max-age=000", "a", "1", true},
      {"a=1; MAX-AGE=-0", "a", "1", true},
      {"a=1; Max-Age=60", "a", "1", false},
      {"a=1; Max-Age=soon", "a", "1", false},
      {"a=1; Max-Age=-", "a", "1", false},
      {"a=1; Max-Age=", "a", "1", false},
      {"a=1; Max-Age=1e3", "a", "1", false},
      {"a=1; Max-Age=99999999999999999999999", "a", "1", false},
      {"a=1; Max-Age=0; Max-Age=60", "a", "1", false},
      {"a=1; Max-Age=60; Max-Age=0", "a", "1", true},
      {"a=1; Max-Age=0; Max-Age=never", "a", "1", true},
      {"a=1; Expires=Thu, 01 Jan 1970 00:00:00 GMT", "a", "1", false},
      {"a=1;Domain=example.org;Secure;SameSite=Lax", "a", "1", false},
  };
  for (const auto& c : cases) {
    auto cookie = parse_set_cookie(c.header);
    // ASSERT leaves the test here, so the lines below never dereference a failed result.
    ASSERT_TRUE(cookie) << c.header << ": " << cookie.error();
    EXPECT_EQ(cookie->name, c.name) << c.header;
    EXPECT_EQ(cookie->value, c.value) << c.header;
    EXPECT_EQ(cookie->deleted, c.deleted) << c.header;
  }
}

TEST(ParseSetCookie, PairWithoutEqualsOrNameIsAnError) {
  // The last three have an '=' but a name that is empty, at once or after trimming.
  for (const char* header : {"session", "", "; Path=/", "=value", "  =value", "\t=v; Max-Age=1"}) {
    EXPECT_FALSE(parse_set_cookie(header)) << '"' << header << '"';
  }
}

// A tab passes the header check but must not reach a stored name or value.
TEST(ParseSetCookie, ControlBytesInsideNameOrValueAreAnError) {
  for (const char* header : {"a=1\t2", "a\tb=1", "a=1\x7F; Path=/", "a=\x01"}) {
    auto cookie = parse_set_cookie(header);
    ASSERT_FALSE(cookie) << header;
    EXPECT_EQ(cookie.error(), "the cookie name or value holds a control character");
  }
  EXPECT_TRUE(parse_set_cookie("a=1\t; Path=/"));  // trailing tab is trimmed
}

TEST(VisibleAsciiHeaderValue, AcceptsTabAndPrintableOnly) {
  // The closing '~' is byte 126, the highest one accepted.
  EXPECT_TRUE(is_visible_ascii_header_value("a=1;\tPath=/ ~"));
  EXPECT_TRUE(is_visible_ascii_header_value(""));
  EXPECT_FALSE(is_visible_ascii_header_value("a=\xC3\xA9"));
  EXPECT_FALSE(is_visible_ascii_header_value("a=\x7F"));
  EXPECT_FALSE(is_visible_ascii_header_value("a=1\r"));
  // The explicit length keeps the zero byte in the string; converted from a plain literal, the
  // text would end after "a=" and pass.
  EXPECT_FALSE(is_visible_ascii_header_value(std::string("a=\0", 3)));
}

}  // namespace
}  // namespace launcher
