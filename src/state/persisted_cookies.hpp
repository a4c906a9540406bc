// The in-memory session store: the signed-in login name and the session cookies, with where
// they are persisted. Lives inside LauncherState behind the cookies lock; `load` runs once on
// the main thread before the state is shared, every other member is called with the cookies
// lock held (it blocks on the credential store and the file system).
//
// On disk the store is one credential (service `keyring_service`, account `keyring_account`)
// whose secret is the compact PersistedCookiesFile text; it exists exactly when the last
// successful save had at least one cookie. An older launcher kept the same record in a plain
// file at `legacy_path`, which is moved into the credential store once and then removed.
#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "lib/app_handle.hpp"
#include "lib/result.hpp"
#include "models/record.hpp"
#include "platform/credential_store.hpp"

namespace launcher {

// The persisted record, in the credential's secret and in the older file.
struct PersistedCookiesFile {
  std::map<std::string, std::string> cookies;
  std::optional<std::string> login_name;
};

template <>
struct RecordSpec<PersistedCookiesFile> {
  static constexpr std::string_view name = "PersistedCookiesFile";
  static constexpr auto fields =
      std::make_tuple(field("cookies", &PersistedCookiesFile::cookies),
                      field("login_name", &PersistedCookiesFile::login_name));
};

// The written form: no blank or line break between tokens, "cookies" (in map order) then
// "login_name" (null when absent). Fails with the JSON writer's text (ill-formed UTF-8).
Result<std::string> compact_persisted_cookies_text(const PersistedCookiesFile& record);

struct PersistedCookies {
  // The older plain cookie file, read once for migration.
  std::filesystem::path legacy_path;
  // The credential-store entry that holds the persisted record.
  std::string keyring_service;
  std::string keyring_account;
  // Trimmed; absent until a sign-in sets it or a stored record holds it.
  std::optional<std::string> login_name;
  // Cookie name to value, in byte order of the names (also the Cookie header's order).
  std::map<std::string, std::string> cookies;
  // Where the credential lives: the system store, or a stand-in in tests. Null means no store,
  // and every save fails.
  std::shared_ptr<CredentialBackend> credential_store;

  // The store of this run and an optional warning for the launcher error slot; never fails.
  static std::pair<PersistedCookies, std::optional<std::string>> load(AppHandle& app);
  // `load` for a store whose location fields and credential store are already set and whose
  // login name and cookies are empty.
  static std::pair<PersistedCookies, std::optional<std::string>> load_from(PersistedCookies store);

  // Persists `login_name` and `cookies`; an empty cookie map removes the credential and the
  // older file instead (a login name alone is never persisted).
  Result<void> save() const;
  // Opens the session's credential entry; touches nothing in the store.
  Result<CredentialEntry> keyring_entry() const;
  // Moves the older file's record into the credential store. Nothing when no file exists, the
  // record when it was taken (and the file removed), or a message (the file then stays unless
  // only its removal failed).
  Result<std::optional<PersistedCookiesFile>> migrate_file_cookies() const;
};

}  // namespace launcher
