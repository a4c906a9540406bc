// The credential-store self check on an in-memory credential store told to fail one kind of call.
#include "auth/storage_self_check.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>

#include "support/session_fixture.hpp"

namespace launcher::testing {
namespace {

// The key under which the in-memory store would hold the probe; each row looks here afterwards to
// see whether it is still present.
constexpr const char* kProbeTarget = "self-check.com.greyhollows.launcher.launcher.auth.probe";

// What the store holds once the check has returned: a probe stays behind when reading it or
// removing it was refused.
enum class Probe { absent, left };

TEST(StorageSelfCheck, EachFailingStepAnswersItsMessageAndLeavesTheProbeAsItSays) {
  using std::chrono::system_clock;
  // One row for each step that can fail, plus the working store. `arrange` makes the failure, and
  // `now` is the time the check is told.
  const struct {
    const char* name;
    std::function<void(MemoryCredentialStore&, PersistedCookies&)> arrange;
    system_clock::time_point now;
    std::string message;  // empty: the check succeeds
    bool message_is_prefix;
    Probe probe;
  } cases[] = {
      {"working store", [](auto&, auto&) {}, system_clock::now(), "", false, Probe::absent},
      {"service name too long for a target",
       [](auto&, PersistedCookies& store) { store.keyring_service = std::string(40000, 's'); },
       system_clock::now(), "Failed to initialize launcher keychain self-check: ", true,
       Probe::absent},
      {"clock before 1970", [](auto&, auto&) {}, system_clock::time_point(std::chrono::seconds(-1)),
       "Failed to create keychain self-check token: ", true, Probe::absent},
      {"write refused",
       [](MemoryCredentialStore& keychain, auto&) { keychain.fail_writes("the disk is full"); },
       system_clock::now(),
       "Secure storage self-check failed while writing to the OS keychain: the disk is full", false,
       Probe::absent},
      {"read refused",
       [](MemoryCredentialStore& keychain, auto&) { keychain.fail_reads("the keyring is locked"); },
       system_clock::now(),
       "Secure storage self-check failed while reading from the OS keychain: the keyring is locked",
       false, Probe::left},
      {"other data handed back",
       [](MemoryCredentialStore& keychain, auto&) {
         // Well-formed UTF-16LE text, so the read itself goes through and only the comparison with
         // the written token fails. The probe is removed even then.
         keychain.hand_back(*utf8_to_utf16le("probe-1"));
       },
       system_clock::now(),
       "Secure storage self-check failed because the OS keychain returned unexpected data.", false,
       Probe::absent},
      {"removal refused",
       [](MemoryCredentialStore& keychain, auto&) { keychain.fail_removes("the item is busy"); },
       system_clock::now(),
       "Secure storage self-check failed while cleaning up the OS keychain probe: the item is busy",
       false, Probe::left},
  };
  for (const auto& c : cases) {
    SessionFixture session;
    PersistedCookies store = session.empty_store();
    // Has to come before the store is moved into the state, because the row with the long service
    // name changes the store itself.
    c.arrange(*session.keychain, store);
    LauncherState state("http://127.0.0.1:1", *make_launcher_http_client(), std::move(store),
                        std::nullopt);
    // The clock is passed in as a function, which lets a row set it to one second before 1970 and
    // make the token step fail.
    auto checked = auth_storage_self_check(state, [&] { return c.now; });
    if (c.message.empty()) {
      EXPECT_TRUE(checked.ok()) << c.name << ": " << checked.error();
    } else if (c.message_is_prefix) {
      ASSERT_FALSE(checked.ok()) << c.name;
      EXPECT_TRUE(checked.error().starts_with(c.message)) << c.name << ": " << checked.error();
      // The prefix alone is not enough: the cause of the failure must follow it.
      EXPECT_GT(checked.error().size(), c.message.size()) << c.name;
    } else {
      // A check that succeeds by mistake gives "" here, which differs from the row's message and
      // so fails the row.
      EXPECT_EQ(checked.ok() ? "" : checked.error(), c.message) << c.name;
    }
    // Compares presence in both directions: a probe left where none should be fails, and so does a
    // missing one where the row expects it.
    EXPECT_EQ(session.keychain->text(kProbeTarget).has_value(), c.probe == Probe::left) << c.name;
    // The check works on its own probe entry, so no row may leave a session record in the store.
    EXPECT_FALSE(session.stored_record().has_value()) << c.name;
  }
}

}  // namespace
}  // namespace launcher::testing
