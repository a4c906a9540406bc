// The session store on the real Secret Service, through the command runner: each call is a new
// process, so a session found by the second call came from the keychain. Needs a D-Bus session
// with an unlocked keyring (scripts/test-in-session.sh starts one).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "auth/storage_self_check.hpp"
#include "platform/credential_store.hpp"
#include "support/session_fixture.hpp"
#include "test_site.hpp"

namespace launcher::testing {
namespace {

// The user name, a dot, then the service name: the self-check test opens user "self-check" under
// the service ending in ".probe" and expects exactly this target.
constexpr const char* kProbeTarget = "self-check.com.greyhollows.launcher.launcher.auth.probe";

// Runs launcher-invoke with `command` and `arguments` (JSON without single quotes) and answers
// its last output line parsed.
nlohmann::json invoke(const std::string& environment, const std::string& command,
                      const std::string& arguments = "{}") {
  // The assignments go through env, so they hold for this one child only. The single quotes keep
  // the double quotes of the JSON from the shell; `environment` stands unquoted, so its values
  // must hold no spaces.
  std::string line = "env " + environment + " " LAUNCHER_BUILD_DIR "/launcher-invoke " + command +
                     " '" + arguments + "' 2>/dev/null";
  // The deleter is pclose, which also waits for the shell, so the child has ended before the
  // caller goes on to look at the keychain.
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(line.c_str(), "r"), pclose);
  std::string output, last;
  std::array<char, 4096> buffer;
  while (fgets(buffer.data(), buffer.size(), pipe.get())) output += buffer.data();
  // Walks back from the end until a line is not blank. With "a\n\n", the first round takes "\n"
  // and moves `end` to 2, the second takes "a\n" and stops.
  for (std::size_t end = output.size(); end > 0;) {
    // The character at end - 1 is the newline that closes this line, so the search for the one
    // before it starts at end - 2. For "a\nb\n" it finds index 1, and the line starts at 2.
    std::size_t start = output.rfind('\n', end - 2);
    start = start == std::string::npos ? 0 : start + 1;
    last = output.substr(start, end - start);
    if (!last.empty() && last != "\n") break;
    end = start;
  }
  // With exceptions off, empty or malformed output gives a discarded value instead of a throw, and
  // `contains` on that is false.
  return nlohmann::json::parse(last, nullptr, false);
}

// Every test gets its own site, data folder and configuration folder, which the child processes
// learn of through `environment_`. The keychain is the one thing shared with other test processes,
// hence the lock in own_session_entry.
class Keyring : public ::testing::Test {
 protected:
  void SetUp() override {
    // A skip here keeps the test body from running, but GoogleTest still calls TearDown, which
    // therefore has to cope with an unset entry and lock.
    if (!std::getenv("DBUS_SESSION_BUS_ADDRESS")) {
      GTEST_SKIP() << "needs a Secret Service: run inside scripts/test-in-session.sh";
    }
    ASSERT_TRUE(site_.start());
    // The configuration folder is a temporary one, so the older cookie file is looked for there
    // and not in the user's own configuration.
    environment_ = "ZQ_LAUNCHER_AUTH_BASE_URL=" + site_.base_url() +
                   " XDG_CONFIG_HOME=" + config_.path().string();
  }
  void TearDown() override {
    // The credential goes before the lock: closing the descriptor lets the next waiting process
    // in, and it must not have its new credential deleted by this one.
    if (entry_) (void)entry_->delete_credential();
    if (lock_ >= 0) close(lock_);
  }
  // The session's own credential, removed now and at the end. CTest runs the tests of this file
  // in parallel processes, so the tests that use it take turns through a lock file.
  void own_session_entry() {
    lock_ = open("/tmp/greyhollows-keyring-test.lock", O_CREAT | O_RDWR, 0600);
    ASSERT_GE(lock_, 0);
    ASSERT_EQ(flock(lock_, LOCK_EX), 0);
    // Set only once the lock is held, so that a failed lock leaves `entry_` empty and TearDown
    // deletes nothing that another process is using.
    entry_ = *CredentialEntry::open(system_credential_backend(),
                                    "com.greyhollows.launcher.launcher.auth", "session-cookies");
    (void)entry_->delete_credential();
  }

  // Declared before `site_`, whose initializer takes the path of `data_`; members are built in the
  // order of declaration.
  TempFolder data_, config_;
  test_site::TestSite site_{data_.path()};
  std::string environment_;
  std::optional<CredentialEntry> entry_;
  int lock_ = -1;
};

TEST_F(Keyring, SignInIsFoundByANewProcessAndSignOutRemovesIt) {
  own_session_entry();
  // The spaces around the name are deliberate: the answer here and the stored record below must
  // both hold "demo" without them.
  auto signed_in = invoke(environment_, "login", R"({"username":" demo ","password":"demo-pass"})");
  ASSERT_EQ(signed_in["ok"], nlohmann::json({{"displayName", "demo"}})) << signed_in;

  // Two layers: the outer one says whether the keychain call worked, the inner one whether a
  // credential exists. The text itself is therefore `**stored`.
  auto stored = entry_->get_password();
  ASSERT_TRUE(stored && *stored) << (stored ? "no credential" : stored.error());
  auto record = read_json<PersistedCookiesFile>(**stored);
  ASSERT_TRUE(record);
  EXPECT_EQ(record->login_name, "demo");
  EXPECT_TRUE(record->cookies.contains("gh_session"));

  auto session = invoke(environment_, "auth_session");
  EXPECT_EQ(session["ok"]["user"]["username"], "demo") << session;
  EXPECT_EQ(session["ok"]["sessionExpired"], false);
  EXPECT_EQ(session["ok"]["errorMessage"], nullptr);

  EXPECT_EQ(invoke(environment_, "logout"), nlohmann::json({{"ok", nullptr}}));
  // A missing credential is a successful read with an empty inner value, not an error.
  EXPECT_EQ(*entry_->get_password(), std::nullopt);
  auto after = invoke(environment_, "auth_session");
  EXPECT_EQ(after["ok"]["user"], nullptr) << after;
}

// A stored cookie holding a line break, from the keychain or from the older file, is dropped
// with a warning and never reaches the site.
TEST_F(Keyring, StoredCookiesWithControlBytesNeverReachAHeader) {
  own_session_entry();
  ASSERT_TRUE(invoke(environment_, "login", R"({"username":"demo","password":"demo-pass"})")
                  .contains("ok"));
  auto record = *read_json<PersistedCookiesFile>(**entry_->get_password());
  // Written into a header as it is, this value would end the line after "1" and begin a second
  // header named X-Injected.
  record.cookies["evil"] = "1\r\nX-Injected: yes";
  // Both rounds store this same text, so they differ only in where the launcher finds it.
  const std::string tampered = *compact_persisted_cookies_text(record);
  const std::filesystem::path older_file =
      config_.path() / "com.greyhollows.launcher" / "auth-cookies.json";

  for (const char* source : {"keychain", "older file"}) {
    if (std::string_view(source) == "keychain") {
      ASSERT_TRUE(entry_->set_password(tampered));
    } else {
      // With the keychain entry gone, the file is the only place left that holds a session.
      ASSERT_TRUE(entry_->delete_credential());
      std::filesystem::create_directories(older_file.parent_path());
      std::ofstream(older_file) << tampered;
    }
    auto session = invoke(environment_, "auth_session");
    // The bad cookie costs only itself: the session cookie beside it still signs the user in.
    EXPECT_EQ(session["ok"]["user"]["username"], "demo") << source << session;
    EXPECT_EQ(session["ok"]["errorMessage"],
              "Ignored stored launcher cookies whose name or value holds a control character.")
        << source;
    // The newest request comes from the auth_session call just made. A split header would show as
    // a separate X-Injected entry, an unsplit one as a line break inside a value.
    const auto sent = site_.requests().back();
    for (const auto& [name, value] : sent.headers) {
      EXPECT_NE(name, "X-Injected") << source;
      EXPECT_EQ(value.find_first_of("\r\n"), std::string::npos) << source;
    }
    auto stored = read_json<PersistedCookiesFile>(**entry_->get_password());
    ASSERT_TRUE(stored) << source;
    // A record read from the keychain is left as it was, so "evil" is still in it (1). One taken
    // from the file is written to the keychain anew, after the filtering (0).
    EXPECT_EQ(stored->cookies.count("evil"), std::string_view(source) == "keychain" ? 1U : 0U)
        << source;  // a migrated record is stored without it
  }
  // Moving the record into the keychain also removes the file.
  EXPECT_FALSE(std::filesystem::exists(older_file));
}

TEST_F(Keyring, SelfCheckAnswersNullAndLeavesNoProbe) {
  auto probe = *CredentialEntry::open(system_credential_backend(),
                                      "com.greyhollows.launcher.launcher.auth.probe", "self-check");
  EXPECT_EQ(probe.target_name(), kProbeTarget);
  EXPECT_EQ(invoke(environment_, "auth_storage_self_check"), nlohmann::json({{"ok", nullptr}}));
  // The second run shows that the first left nothing behind that would hinder another check.
  EXPECT_EQ(invoke(environment_, "auth_storage_self_check"), nlohmann::json({{"ok", nullptr}}));
  auto left = probe.get_password();
  ASSERT_TRUE(left) << left.error();
  EXPECT_EQ(*left, std::nullopt);
}

TEST_F(Keyring, WithoutSecretServiceTheCheckFailsAndTheLauncherStaysSignedOut) {
  // env applies this assignment over the inherited address, and no socket exists at that path, so
  // the child finds no bus while this process keeps its own.
  std::string no_bus = environment_ + " DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent/bus";
  auto check = invoke(no_bus, "auth_storage_self_check");
  ASSERT_TRUE(check.contains("error")) << check;
  EXPECT_TRUE(check["error"].get<std::string>().starts_with(
      "Secure storage self-check failed while writing to the OS keychain: "))
      << check;

  // Unlike the self check, this command still answers "ok" when the keychain fails: the user is
  // null and the cause goes into errorMessage.
  auto session = invoke(no_bus, "auth_session");
  EXPECT_EQ(session["ok"]["user"], nullptr) << session;
  EXPECT_TRUE(session["ok"]["errorMessage"].get<std::string>().starts_with(
      "Failed to load launcher auth credentials from the OS keychain: "))
      << session;
}

}  // namespace
}  // namespace launcher::testing
