/*
 * Runs the session operations on the shared state from Set-Cookie headers or a login name through
 * the in-memory store to the credential and the launcher error slot. Many tests start with a
 * warning in that slot, because its fate shows how far an operation got: a successful save empties
 * it, an unchanged login name does too, and a failure keeps it. Staged credential-store failures
 * separate what changes in memory from what is persisted. The operations and cookies_of take the
 * cookies lock themselves, so a test must not hold a guard while calling them.
 */
#include "state/session_cookies.hpp"

#include <gtest/gtest.h>

#include "../../tests/support/session_fixture.hpp"

namespace launcher {
namespace {

using testing::SessionFixture;
using Cookies = std::map<std::string, std::string>;

// Puts each value in a header entry of its own, in the order given, since later headers win. The
// name is in lower case while the code under test asks for Set-Cookie, so the lookup has to ignore
// case; Content-Type is there to be skipped.
HttpResponseHead answer_setting(std::vector<std::string> set_cookies) {
  HttpResponseHead head;
  head.status = 200;
  head.headers.push_back({"Content-Type", "application/json"});
  for (auto& value : set_cookies) head.headers.push_back({"set-cookie", std::move(value)});
  return head;
}

// Copies the map while the temporary guard still holds the lock, which is released at the end of
// the statement. With another cookies guard alive in the same thread this would lock a std::mutex
// twice.
Cookies cookies_of(LauncherState& state) { return state.cookies.lock()->cookies; }

TEST(PersistCookies, AnswerWithoutSetCookieChangesAndSavesNothing) {
  SessionFixture fixture;
  auto state = fixture.state("http://x", "start-up warning", {{"a", "1"}});
  ASSERT_TRUE(persist_cookies_from_response(*state, answer_setting({})));
  // The value equals the stored one and the Path attribute has no place in the map, so nothing
  // changes and no save runs.
  ASSERT_TRUE(persist_cookies_from_response(*state, answer_setting({"a=1; Path=/"})));
  EXPECT_EQ(fixture.keychain->writes(), 0);
  EXPECT_EQ(current_launcher_error(*state), "start-up warning");
}

// `saved` says that a save has run, not that a credential was written: saving an empty map removes
// the credential instead.
struct CaptureCase {
  const char* name;
  Cookies before;
  std::vector<std::string> set_cookies;
  Cookies after;
  bool saved;
};

TEST(PersistCookies, KeepsReplacesAndDeletesByNameAndSavesOnlyOnChange) {
  // Max-Age counts only when it is a number: 0 and -1 delete whatever the value is, while "later"
  // is ignored. Expires plays no part, so even a date in 1970 leaves the cookie in place. Deleting
  // an absent name is no change.
  const CaptureCase cases[] = {
      {"new cookie", {}, {"sid=abc; HttpOnly"}, {{"sid", "abc"}}, true},
      {"new value", {{"sid", "old"}}, {"sid=new"}, {{"sid", "new"}}, true},
      {"empty value deletes", {{"sid", "abc"}, {"x", "1"}}, {"sid="}, {{"x", "1"}}, true},
      {"deleting an absent cookie", {{"x", "1"}}, {"sid="}, {{"x", "1"}}, false},
      {"max-age 0 deletes", {{"sid", "abc"}}, {"sid=abc; Max-Age=0"}, {}, true},
      {"max-age -1 deletes", {{"sid", "abc"}}, {"sid=zzz; Max-Age=-1"}, {}, true},
      {"max-age not a number", {}, {"sid=abc; Max-Age=later"}, {{"sid", "abc"}}, true},
      {"expires in the past is kept",
       {},
       {"sid=abc; Expires=Thu, 01 Jan 1970 00:00:00 GMT"},
       {{"sid", "abc"}},
       true},
      {"later header wins", {}, {"sid=1", "sid=2"}, {{"sid", "2"}}, true},
      // Both headers changed the map, so the (now empty) store is saved.
      {"set then deleted in one answer", {}, {"sid=1", "sid=; Max-Age=0"}, {}, true},
  };
  for (const auto& c : cases) {
    SessionFixture fixture;
    auto state = fixture.state("http://x", "warning", c.before);
    ASSERT_TRUE(persist_cookies_from_response(*state, answer_setting(c.set_cookies))) << c.name;
    EXPECT_EQ(cookies_of(*state), c.after) << c.name;
    // One save at most per answer, and the error slot empties only with it.
    bool written = c.saved && !c.after.empty();
    // In the "max-age 0 deletes" case the map ends empty, so `saved` is true but the write count
    // stays 0.
    EXPECT_EQ(fixture.keychain->writes(), written ? 1 : 0) << c.name;
    if (written) {
      EXPECT_EQ(fixture.stored_record(), *compact_persisted_cookies_text({c.after, {}})) << c.name;
    }
    EXPECT_EQ(current_launcher_error(*state).has_value(), !c.saved) << c.name;
  }
}

TEST(PersistCookies, BadHeaderEndsTheAnswerWithEarlierChangesInMemoryOnly) {
  struct BadCase {
    const char* bad_header;
    const char* prefix;
  };
  // The bad header stands between two good ones: a=1 is already applied when it is met, and c=3 is
  // never reached. The first kind fails the visible-ASCII check before parsing; the missing equals
  // sign and the empty name fail in the parser.
  for (const BadCase& c : {BadCase{"b=caf\xC3\xA9", "Invalid Set-Cookie header: "},
                           BadCase{"no-equals-sign", "Failed to parse Set-Cookie header: "},
                           BadCase{"=orphan", "Failed to parse Set-Cookie header: "}}) {
    SessionFixture fixture;
    auto state = fixture.state("http://x", "warning");
    auto captured =
        persist_cookies_from_response(*state, answer_setting({"a=1", c.bad_header, "c=3"}));
    ASSERT_FALSE(captured);
    EXPECT_TRUE(captured.error().starts_with(c.prefix)) << captured.error();
    EXPECT_EQ(cookies_of(*state), (Cookies{{"a", "1"}}));
    // The early return skips the save that follows the loop, so neither the credential nor the
    // warning is touched.
    EXPECT_TRUE(fixture.keychain->empty());
    EXPECT_EQ(current_launcher_error(*state), "warning");
  }
}

TEST(PersistCookies, FailedSaveKeepsTheNewMapAndTheErrorSlot) {
  SessionFixture fixture;
  auto state = fixture.state("http://x", "warning");
  fixture.keychain->fail_writes("keyring is read-only");
  auto captured = persist_cookies_from_response(*state, answer_setting({"sid=abc"}));
  ASSERT_FALSE(captured);
  EXPECT_EQ(captured.error(),
            "Failed to store launcher auth credentials in the OS keychain: keyring is read-only");
  EXPECT_EQ(cookies_of(*state), (Cookies{{"sid", "abc"}}));
  EXPECT_EQ(current_launcher_error(*state), "warning");

  // The next successful save stores it and empties the slot for the rest of the run.
  fixture.keychain->fail_writes(std::nullopt);
  // sid is still in memory from the failed attempt, so a change to another cookie is enough to
  // have both written.
  ASSERT_TRUE(persist_cookies_from_response(*state, answer_setting({"other=1"})));
  EXPECT_EQ(fixture.stored_record(), R"({"cookies":{"other":"1","sid":"abc"},"login_name":null})");
  EXPECT_EQ(current_launcher_error(*state), std::nullopt);
  fixture.keychain->fail_writes("down again");
  EXPECT_FALSE(persist_cookies_from_response(*state, answer_setting({"third=1"})));
  // A failed save does not fill the slot; it is reported through the returned message alone.
  EXPECT_EQ(current_launcher_error(*state), std::nullopt);
}

TEST(AuthCookieHeader, NameOrderJoinedBySemicolonBlank) {
  SessionFixture fixture;
  auto state = fixture.state("http://x", {}, {{"b", "2"}, {"a", "1"}});
  EXPECT_EQ(auth_cookie_header(*state), "a=1; b=2");
  EXPECT_EQ(auth_cookie_header(*fixture.state()), "");
}

TEST(PersistLoginName, TrimsUnicodeWhiteSpaceAndRefusesBlankNames) {
  SessionFixture fixture;
  auto state = fixture.state("http://x", "warning", {{"sid", "abc"}});
  // The bytes C2 A0 are a no-break space, so nothing is left after trimming.
  EXPECT_EQ(persist_login_name(*state, " \t\xC2\xA0").error(),
            "Login name is required for launcher session storage.");
  EXPECT_EQ(current_launcher_error(*state), "warning");

  // E2 80 83 is an em space. Trimming runs through mixed white space at both ends, but the blank
  // between the two words stays.
  ASSERT_TRUE(persist_login_name(*state, "  Ann Lee\xE2\x80\x83 "));
  EXPECT_EQ(persisted_login_name(*state), "Ann Lee");
  EXPECT_EQ(fixture.stored_record(), R"({"cookies":{"sid":"abc"},"login_name":"Ann Lee"})");
  EXPECT_EQ(current_launcher_error(*state), std::nullopt);
}

TEST(PersistLoginName, SameNameSavesNothingButEmptiesTheErrorSlot) {
  SessionFixture fixture;
  auto state = fixture.state("http://x", "warning", {{"sid", "abc"}}, "Ann");
  // This would turn a save into an error, so the success below shows that the trailing blank is
  // trimmed before the comparison and the save is skipped.
  fixture.keychain->fail_writes("would fail");
  ASSERT_TRUE(persist_login_name(*state, "Ann "));
  EXPECT_EQ(fixture.keychain->writes(), 0);
  EXPECT_EQ(current_launcher_error(*state), std::nullopt);
}

TEST(PersistLoginName, FailedSaveKeepsNameInMemoryAndTheErrorSlot) {
  SessionFixture fixture;
  auto state = fixture.state("http://x", "warning", {{"sid", "abc"}});
  fixture.keychain->fail_writes("locked");
  EXPECT_FALSE(persist_login_name(*state, "Ann"));
  // The name is set before the save and is not rolled back, while the slot is cleared only once
  // the save has succeeded.
  EXPECT_EQ(persisted_login_name(*state), "Ann");
  EXPECT_EQ(current_launcher_error(*state), "warning");
}

TEST(PersistLoginName, WithoutCookiesTheNameIsNotPersisted) {
  SessionFixture fixture;
  // The credential starts out filled, so that its absence afterwards shows a removal and not
  // merely a skipped write.
  fixture.keychain->put_text(testing::kSessionTarget, "stale");
  auto state = fixture.state();
  ASSERT_TRUE(persist_login_name(*state, "Ann"));
  EXPECT_TRUE(fixture.keychain->empty());
  EXPECT_EQ(persisted_login_name(*state), "Ann");
}

TEST(ClearPersistedCookies, EmptiesStoreRemovesCredentialAndFileAndThenTheErrorSlot) {
  SessionFixture fixture;
  // Placeholder texts are enough here, as the test only checks that the credential and the file
  // are gone afterwards.
  fixture.keychain->put_text(testing::kSessionTarget, "{}");
  fixture.write_legacy_file("{}");
  auto state = fixture.state("http://x", "warning", {{"sid", "abc"}}, "Ann");
  ASSERT_TRUE(clear_persisted_cookies(*state));
  EXPECT_FALSE(has_auth_cookies(*state));
  EXPECT_EQ(persisted_login_name(*state), std::nullopt);
  EXPECT_TRUE(fixture.keychain->empty());
  EXPECT_FALSE(fixture.legacy_file_exists());
  EXPECT_EQ(current_launcher_error(*state), std::nullopt);
}

TEST(ClearPersistedCookies, FailedSaveEmptiesMemoryOnlyAndKeepsTheErrorSlot) {
  SessionFixture fixture;
  fixture.keychain->put_text(testing::kSessionTarget, "{}");
  fixture.keychain->fail_removes("denied");
  auto state = fixture.state("http://x", "warning", {{"sid", "abc"}}, "Ann");
  // Memory is emptied before the save is tried, so after a failed removal this run has no session
  // while the credential remains in the store.
  EXPECT_EQ(clear_persisted_cookies(*state).error(),
            "Failed to remove launcher auth credentials from the OS keychain: denied");
  EXPECT_FALSE(has_auth_cookies(*state));
  EXPECT_FALSE(fixture.keychain->empty());
  EXPECT_EQ(current_launcher_error(*state), "warning");
}

TEST(SessionStoreLock, BrokenCookiesLockIsAFatalFaultNotAMessage) {
  SessionFixture fixture;
  auto state = fixture.state();
  try {
    // The guard has to be a named object. It is then still alive when the exception leaves the
    // block, and its destructor counts one more uncaught exception than at locking, marks the
    // value as poisoned and unlocks. A temporary would be gone before the throw.
    auto guard = state->cookies.lock();
    throw std::runtime_error("holder failed");
  } catch (const std::runtime_error&) {
  }
  // The mutex itself was released, so these calls obtain it, find the mark and throw instead of
  // blocking for good.
  EXPECT_THROW(auth_cookie_header(*state), FatalFault);
  EXPECT_THROW((void)persist_cookies_from_response(*state, answer_setting({"a=1"})), FatalFault);
}

}  // namespace
}  // namespace launcher
