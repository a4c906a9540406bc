/*
 * Checks the rules of CredentialEntry against an in-memory store that counts writes, fails on
 * request and accepts raw blobs. Most tests go through the entry and then look into the store, to
 * see what was written or that nothing was.
 */
#include "platform/credential_store.hpp"

#include <gtest/gtest.h>

#include "../../tests/support/memory_credential_store.hpp"

namespace launcher {
namespace {

using testing::MemoryCredentialStore;

TEST(CredentialEntry, TargetIsAccountDotServiceAndUserIsTheAccount) {
  auto store = std::make_shared<MemoryCredentialStore>();
  auto entry = CredentialEntry::open(store, "com.example.auth", "session-cookies");
  ASSERT_TRUE(entry) << entry.error();
  EXPECT_EQ(entry->target_name(), "session-cookies.com.example.auth");
  // The entry does not expose its user name, so a write is needed to bring it into the store where
  // it can be read.
  ASSERT_TRUE(entry->set_password("x"));
  EXPECT_EQ(store->user("session-cookies.com.example.auth"), "session-cookies");
}

TEST(CredentialEntry, OpeningChecksLengthsAndTouchesNothing) {
  auto store = std::make_shared<MemoryCredentialStore>();
  struct Case {
    const char* name;
    std::string service;
    std::string account;
    bool opens;
  };
  const Case cases[] = {
      {"user name of 513 bytes", "s", std::string(513, 'a'), true},
      {"user name of 514 bytes", "s", std::string(514, 'a'), false},
      // "a." plus the service: 32,767 units is the longest target.
      {"target of 32767 characters", std::string(32765, 's'), "a", true},
      {"target of 32768 characters", std::string(32766, 's'), "a", false},
      // Four-byte characters count as two UTF-16 units each.
      {"target counted in UTF-16 units",
       [] {
         // 16,383 characters of two units make 32,766, and "a." brings the target to 32,768, one
         // too many. Counted as characters it would be only 16,385 and would pass.
         std::string s;
         for (int i = 0; i < 16383; ++i) s += "\xF0\x9F\x98\x80";
         return s;
       }(),
       "a", false},
  };
  for (const Case& c : cases) {
    auto entry = CredentialEntry::open(store, c.service, c.account);
    EXPECT_EQ(entry.ok(), c.opens) << c.name;
  }
  EXPECT_TRUE(store->empty());
  EXPECT_FALSE(CredentialEntry::open(nullptr, "s", "a"));
}

TEST(CredentialEntry, SecretIsStoredAsUtf16LittleEndianWithoutTerminator) {
  auto store = std::make_shared<MemoryCredentialStore>();
  auto entry = *CredentialEntry::open(store, "s", "a");
  ASSERT_TRUE(entry.set_password("A\xC3\xA9\xF0\x9F\x98\x80"));  // "A", e-acute, an emoji
  auto blob = *store->read("a.s");
  // The emoji U+1F600 becomes the surrogate pair D83D DE00, each unit with its low byte first.
  // Eight bytes in all show that no terminating zero follows.
  EXPECT_EQ(*blob, (CredentialBlob{0x41, 0x00, 0xE9, 0x00, 0x3D, 0xD8, 0x00, 0xDE}));
  EXPECT_EQ(**entry.get_password(), "A\xC3\xA9\xF0\x9F\x98\x80");
}

TEST(CredentialEntry, SecretLongerThan2560BytesIsRefusedBeforeWriting) {
  auto store = std::make_shared<MemoryCredentialStore>();
  auto entry = *CredentialEntry::open(store, "s", "a");
  // 1,280 ASCII letters take exactly 2,560 bytes in UTF-16; one more letter makes the 2,562 bytes
  // named in the refusal below.
  EXPECT_TRUE(entry.set_password(std::string(1280, 'x')));
  EXPECT_EQ(store->writes(), 1);

  auto refused = entry.set_password(std::string(1281, 'y'));
  ASSERT_FALSE(refused);
  EXPECT_NE(refused.error().find("2562 bytes"), std::string::npos) << refused.error();
  // The unchanged count and the old text together show that a refused secret leaves the earlier
  // one in place.
  EXPECT_EQ(store->writes(), 1);
  EXPECT_EQ(store->text("a.s"), std::string(1280, 'x'));
}

TEST(CredentialEntry, MissingCredentialIsNoEntryAndOtherErrorsAreFailures) {
  auto store = std::make_shared<MemoryCredentialStore>();
  auto entry = *CredentialEntry::open(store, "s", "a");
  auto missing = entry.get_password();
  ASSERT_TRUE(missing);
  EXPECT_EQ(*missing, std::nullopt);
  auto removed = entry.delete_credential();
  ASSERT_TRUE(removed);
  EXPECT_FALSE(*removed);

  store->fail_reads("the keyring is locked");
  EXPECT_EQ(entry.get_password().error(), "the keyring is locked");
  store->fail_removes("the keyring is gone");
  EXPECT_EQ(entry.delete_credential().error(), "the keyring is gone");
}

TEST(CredentialEntry, OddOrIllFormedStoredBlobIsAReadFailure) {
  auto store = std::make_shared<MemoryCredentialStore>();
  auto entry = *CredentialEntry::open(store, "s", "a");
  // put_blob goes past set_password, which would encode its text and so could not produce three
  // bytes.
  store->put_blob("a.s", {0x41, 0x00, 0x42});
  EXPECT_FALSE(entry.get_password());
  // The length is even here, so only the check for surrogate pairs can refuse it: D83D is followed
  // by 0041, not by a low surrogate.
  store->put_blob("a.s", {0x3D, 0xD8, 0x41, 0x00});  // a lone high surrogate
  EXPECT_FALSE(entry.get_password());
}

}  // namespace
}  // namespace launcher
