// The credential store against the real Credential Manager: what lands in the credential, the
// size limit, missing credentials, the self check and the session store on top.
#include <windows.h>
// wincred.h needs windows.h first.
#include <gtest/gtest.h>
#include <wincred.h>

#include <memory>
#include <optional>
#include <random>

#include "auth/storage_self_check.hpp"
#include "platform/credential_store.hpp"
#include "platform/wide_text_win32.hpp"
#include "state/persisted_cookies.hpp"

namespace launcher {
namespace {

// What Credential Manager holds for a generic credential, read without the launcher's code.
struct StoredCredential {
  // The zero defaults are never compared with a real credential: stored() fills every field or
  // returns nothing.
  DWORD type = 0;
  DWORD persist = 0;
  DWORD flags = 0;
  std::wstring user;
  CredentialBlob blob;
};

// Returns nullopt for a missing credential, which tests use to prove absence. Any other read error
// also gives nullopt but fails the test through the expectation, so a broken read cannot pass for
// a missing credential.
std::optional<StoredCredential> stored(const std::string& target) {
  PCREDENTIALW raw = nullptr;
  if (!CredReadW(widen_utf8(target).c_str(), CRED_TYPE_GENERIC, 0, &raw)) {
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_FOUND)) << target;
    return std::nullopt;
  }
  // Everything is copied out before CredFree, because the strings and the blob lie in the buffer
  // it releases. A null user name becomes an empty string, since a wstring cannot be built from a
  // null pointer.
  StoredCredential credential{
      raw->Type, raw->Persist, raw->Flags, raw->UserName ? raw->UserName : L"",
      CredentialBlob(raw->CredentialBlob, raw->CredentialBlob + raw->CredentialBlobSize)};
  CredFree(raw);
  return credential;
}

// Writes the bytes as they are, past the launcher's own encoding, so that a test can plant a blob
// set_password would not produce. The name is a local, non-const string because TargetName takes a
// mutable pointer that must stay valid until CredWriteW returns.
void store_raw(const std::string& target, const CredentialBlob& blob) {
  std::wstring name = widen_utf8(target);
  CREDENTIALW credential{};
  credential.Type = CRED_TYPE_GENERIC;
  credential.TargetName = name.data();
  credential.CredentialBlobSize = static_cast<DWORD>(blob.size());
  credential.CredentialBlob = const_cast<LPBYTE>(blob.data());
  credential.Persist = CRED_PERSIST_LOCAL_MACHINE;
  ASSERT_TRUE(CredWriteW(&credential, 0)) << GetLastError();
}

// A service name of its own per test, so that runs never see each other's credentials.
class CredentialManagerTest : public ::testing::Test {
 protected:
  // Runs after failed tests too, so nothing stays in the user's real store. Targets are the
  // account, a dot and the service, with a suffix for the probe; a test that uses a new account
  // has to add its target here. Deleting a missing one just fails, and the result is ignored.
  void TearDown() override {
    for (const std::string& target :
         {"a." + service_, "session-cookies." + service_, "self-check." + service_ + ".probe"}) {
      CredDeleteW(widen_utf8(target).c_str(), CRED_TYPE_GENERIC, 0);
    }
  }
  // Opens a new entry for each call, so a read after a write goes through a different object from
  // the one that wrote.
  CredentialEntry entry() {
    return *CredentialEntry::open(system_credential_backend(), service_, "a");
  }

  const std::string service_ = "com.example.test" + std::to_string(std::random_device{}());
};

TEST_F(CredentialManagerTest, WritesAGenericEnterpriseCredentialWithTheSecretInUtf16) {
  // "A", e-acute, an emoji outside the basic plane.
  ASSERT_TRUE(entry().set_password("A\xC3\xA9\xF0\x9F\x98\x80"));
  auto credential = stored("a." + service_);
  ASSERT_TRUE(credential);
  EXPECT_EQ(credential->type, static_cast<DWORD>(CRED_TYPE_GENERIC));
  EXPECT_EQ(credential->persist, static_cast<DWORD>(CRED_PERSIST_ENTERPRISE));
  EXPECT_EQ(credential->flags, 0u);
  EXPECT_EQ(credential->user, L"a");
  // Little-endian UTF-16 without a terminator: U+0041 is 41 00, U+00E9 is E9 00, and U+1F600
  // becomes the pair D83D DE00, stored as 3D D8 00 DE. That makes 8 bytes.
  EXPECT_EQ(credential->blob, (CredentialBlob{0x41, 0x00, 0xE9, 0x00, 0x3D, 0xD8, 0x00, 0xDE}));
  EXPECT_EQ(**entry().get_password(), "A\xC3\xA9\xF0\x9F\x98\x80");

  // A second write replaces the credential whole.
  ASSERT_TRUE(entry().set_password("b"));
  // Two bytes, with nothing left of the eight written before.
  EXPECT_EQ(stored("a." + service_)->blob, (CredentialBlob{0x62, 0x00}));
}

TEST_F(CredentialManagerTest, SecretsOver2560BytesAreRefusedBeforeAnythingIsWritten) {
  const std::string emoji = "\xF0\x9F\x98\x80";  // two UTF-16 units
  struct Case {
    const char* name;
    std::string secret;
    bool stored;
  };
  // The limit counts UTF-16 bytes, two per unit: 1280 units are 2560 bytes and fit, 1281 are 2562
  // and do not. The emoji takes 4 bytes in UTF-8 but 2 units here, so 1278 + 2 = 1280 is accepted
  // although its UTF-8 text has 1282 bytes.
  const Case cases[] = {
      {"1280 units", std::string(1280, 'x'), true},
      {"1281 units", std::string(1281, 'y'), false},
      {"1280 units ending in a pair", std::string(1278, 'z') + emoji, true},
      {"1281 units ending in a pair", std::string(1279, 'w') + emoji, false},
  };
  for (const Case& c : cases) {
    // Puts a known secret back for each case, so that a refused write can be seen to have left it
    // in place.
    ASSERT_TRUE(entry().set_password("before")) << c.name;
    auto written = entry().set_password(c.secret);
    EXPECT_EQ(written.ok(), c.stored) << c.name;
    EXPECT_EQ(**entry().get_password(), c.stored ? c.secret : "before") << c.name;
  }
  // A refused first write leaves no credential behind either.
  ASSERT_TRUE(*entry().delete_credential());
  EXPECT_FALSE(entry().set_password(std::string(1281, 'v')));
  EXPECT_FALSE(stored("a." + service_));
}

// A missing credential is a success with an empty answer, kept apart from a failure: reading gives
// nullopt and deleting gives false, while deleting an existing one gives true.
TEST_F(CredentialManagerTest, AMissingCredentialIsNoEntry) {
  auto read = entry().get_password();
  ASSERT_TRUE(read) << read.error();
  EXPECT_EQ(*read, std::nullopt);
  auto removed = entry().delete_credential();
  ASSERT_TRUE(removed) << removed.error();
  EXPECT_FALSE(*removed);

  ASSERT_TRUE(entry().set_password("x"));
  EXPECT_TRUE(*entry().delete_credential());
  EXPECT_FALSE(stored("a." + service_));
}

TEST_F(CredentialManagerTest, ABlobThatIsNotUtf16IsAReadFailure) {
  // The first blob has three bytes, so its last unit is cut in half. The second has an even
  // length, but its high surrogate D83D is followed by 0041 instead of a low surrogate.
  const CredentialBlob blobs[] = {{0x41, 0x00, 0x42}, {0x3D, 0xD8, 0x41, 0x00}};
  for (const CredentialBlob& blob : blobs) {
    store_raw("a." + service_, blob);
    EXPECT_FALSE(entry().get_password());
  }
}

TEST_F(CredentialManagerTest, TheSelfCheckLeavesNoProbeAndDoesNotTouchTheSession) {
  PersistedCookies session;
  session.keyring_service = service_;
  session.keyring_account = "session-cookies";
  session.cookies = {{"sid", "abc"}};
  session.credential_store = system_credential_backend();
  ASSERT_TRUE(session.save());
  // Taken as raw bytes, so that even a rewrite of the session with the same meaning but other
  // bytes would show.
  const CredentialBlob session_before = stored("session-cookies." + service_)->blob;
  PoisonableMutex<PersistedCookies> cookies(session, "cookie mutex poisoned");

  // The second run shows that the check can be repeated after an earlier one has finished.
  for (int run = 0; run < 2; ++run) {
    auto checked =
        auth_storage_self_check(cookies, [] { return std::chrono::system_clock::now(); });
    ASSERT_TRUE(checked) << checked.error();
    EXPECT_FALSE(stored("self-check." + service_ + ".probe")) << run;
  }
  EXPECT_EQ(stored("session-cookies." + service_)->blob, session_before);
}

TEST_F(CredentialManagerTest, TheSessionRoundTripsAndAnOversizedSessionKeepsTheStoredOne) {
  PersistedCookies session;
  session.legacy_path = "C:\\no-such-folder\\auth-cookies.json";
  session.keyring_service = service_;
  session.keyring_account = "session-cookies";
  session.credential_store = system_credential_backend();
  PersistedCookies saved = session;
  saved.login_name = "Ren\xC3\xA9";
  saved.cookies = {{"sid", "abc"}, {"xsrf", "\xE2\x9C\x93"}};
  ASSERT_TRUE(saved.save());

  // session carries only the settings, with no login name or cookies, so the values compared below
  // must have come from the store.
  auto [loaded, warning] = PersistedCookies::load_from(session);
  EXPECT_EQ(warning, std::nullopt);
  EXPECT_EQ(loaded.login_name, saved.login_name);
  EXPECT_EQ(loaded.cookies, saved.cookies);

  PersistedCookies oversized = saved;
  // The value alone takes 2600 bytes in UTF-16, over the limit of 2560 whatever else is saved with
  // it.
  oversized.cookies["big"] = std::string(1300, 'x');
  auto refused = oversized.save();
  ASSERT_FALSE(refused);
  EXPECT_TRUE(
      refused.error().starts_with("Failed to store launcher auth credentials in the OS keychain: "))
      << refused.error();
  EXPECT_EQ(PersistedCookies::load_from(session).first.cookies, saved.cookies);

  // An empty cookie map removes the credential; a login name alone is not kept.
  PersistedCookies signed_out = saved;
  signed_out.cookies.clear();
  ASSERT_TRUE(signed_out.save());
  EXPECT_FALSE(stored("session-cookies." + service_));
}

}  // namespace
}  // namespace launcher
