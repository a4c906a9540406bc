// A session store in a temporary folder with an in-memory credential store, and shared states
// built on it. For tests only.
#pragma once

#include <fstream>
#include <memory>
#include <optional>
#include <string>

#include "../../src/game/test_temp_folder.hpp"
#include "memory_credential_store.hpp"
#include "state/launcher_state.hpp"
#include "state/persisted_cookies.hpp"

namespace launcher::testing {

// This is the account, a dot and the service set in `empty_store`, joined in that order. It must
// change with them, or `stored_record` looks under a name that nothing writes.
inline constexpr const char* kSessionTarget =
    "session-cookies.com.greyhollows.launcher.launcher.auth";

// All states made by one fixture share its keychain and legacy path, so a test can save through
// one state and load through another.
class SessionFixture {
 public:
  // The store as `load` builds it before anything is read.
  PersistedCookies empty_store() const {
    PersistedCookies store;
    store.legacy_path = legacy_path();
    store.keyring_service = "com.greyhollows.launcher.launcher.auth";
    store.keyring_account = "session-cookies";
    store.credential_store = keychain;
    return store;
  }

  // The default address is port 1 on the loopback interface, where normally nothing listens; tests
  // that need answers pass a site's address. Cookies and login name are put straight into the
  // store object, with no write to the keychain here.
  std::shared_ptr<LauncherState> state(std::string base_url = "http://127.0.0.1:1",
                                       std::optional<std::string> launcher_error = std::nullopt,
                                       std::map<std::string, std::string> cookies = {},
                                       std::optional<std::string> login_name = std::nullopt,
                                       const TransferLimits& limits = {}) {
    PersistedCookies store = empty_store();
    store.cookies = std::move(cookies);
    store.login_name = std::move(login_name);
    return std::make_shared<LauncherState>(std::move(base_url), *make_launcher_http_client(limits),
                                           std::move(store), std::move(launcher_error));
  }

  std::filesystem::path legacy_path() const {
    return folder.path() / "com.greyhollows.launcher" / "auth-cookies.json";
  }
  // The temporary stream closes at the end of the statement, so the text is on disk on return.
  // Binary mode keeps it byte for byte, and an existing file is replaced.
  void write_legacy_file(const std::string& text) const {
    std::filesystem::create_directories(legacy_path().parent_path());
    std::ofstream(legacy_path(), std::ios::binary) << text;
  }
  bool legacy_file_exists() const { return std::filesystem::exists(legacy_path()); }
  // Empty when no record is stored.
  std::optional<std::string> stored_record() const { return keychain->text(kSessionTarget); }

  TempFolder folder;
  std::shared_ptr<MemoryCredentialStore> keychain = std::make_shared<MemoryCredentialStore>();
};

}  // namespace launcher::testing
