/*
 * Keeps the launcher's cookies and login name in the OS credential store and moves them there from
 * an older file. Loading tries the credential first and turns to the file when the credential is
 * absent or unusable; problems come back as a warning beside the store. Saving writes the record
 * as one JSON secret, or, when no cookies are left, deletes both the credential and the old file.
 * Migration saves before it removes the file, so the cookies are not lost between the two places.
 */
#include "state/persisted_cookies.hpp"

#include <fstream>
#include <sstream>
#include <system_error>

#include "auth/session_store_names.hpp"
#include "config/utf8.hpp"
#include "state/set_cookie.hpp"

namespace launcher {

namespace {

std::string path_text(const std::filesystem::path& path) { return path.string(); }

// Follows links, so a link to a missing target counts as nothing there, and so does a path whose
// status cannot be read.
bool something_exists_at(const std::filesystem::path& path) {
  std::error_code error;
  auto status = std::filesystem::status(path, error);
  return !error && status.type() != std::filesystem::file_type::not_found;
}

// A file that is already gone counts as removed, since the library reports no error for it.
Result<void> remove_file(const std::filesystem::path& path) {
  std::error_code error;
  std::filesystem::remove(path, error);
  if (error) return fail(error.message());
  return {};
}

// The whole file as UTF-8 text. Other bytes would reach the page's answers and the parser's
// error texts, which are UTF-8.
Result<std::string> read_utf8_file(const std::filesystem::path& path) {
  std::error_code error;
  // Checked first because some platforms let a directory be opened as a stream and fail only on
  // reading.
  if (std::filesystem::is_directory(path, error)) {
    return fail(std::make_error_code(std::errc::is_a_directory).message());
  }
  std::ifstream file(path, std::ios::binary);
  if (!file) return fail(std::error_code(errno, std::generic_category()).message());
  std::ostringstream content;
  content << file.rdbuf();
  // An empty file sets a fail flag on `content`, not on `file`, so it passes here as empty text.
  if (file.bad()) return fail("read error");
  if (!is_valid_utf8(content.view())) return fail("text is not valid UTF-8");
  return content.str();
}

constexpr const char* kUnsafeCookieWarning =
    "Ignored stored launcher cookies whose name or value holds a control character.";

// Drops the cookies that could not go into a Cookie header safely; answers whether any went.
bool drop_unsafe_cookies(std::map<std::string, std::string>& cookies) {
  // One bad half is enough to drop the pair. `erase_if` returns the number removed, which becomes
  // the yes or no answer.
  return std::erase_if(cookies, [](const auto& cookie) {
           return !is_safe_cookie_text(cookie.first) || !is_safe_cookie_text(cookie.second);
         }) > 0;
}

// Takes the record into the store; a stored cookie that could add a header of its own never
// enters it, and the answer is the warning that says so.
std::optional<std::string> take_record(PersistedCookies& store, PersistedCookiesFile record) {
  // Must run before the cookies are moved into the store. The login name is kept even when cookies
  // are dropped.
  bool dropped = drop_unsafe_cookies(record.cookies);
  store.login_name = std::move(record.login_name);
  store.cookies = std::move(record.cookies);
  if (!dropped) return std::nullopt;
  return kUnsafeCookieWarning;
}

std::optional<std::string> joined(std::optional<std::string> first,
                                  std::optional<std::string> second) {
  if (!first) return second;
  if (!second) return first;
  return *first + " " + *second;
}

}  // namespace

Result<std::string> compact_persisted_cookies_text(const PersistedCookiesFile& record) {
  try {
    // The JSON library throws when a string is not valid UTF-8; the catch turns that into an
    // ordinary failure.
    return to_json_value(record).dump();
  } catch (const nlohmann::json::exception& error) {
    return fail(error.what());
  }
}

// Sets only where the data lives and leaves the reading to `load_from`, which works with whatever
// locations and backend its store carries.
std::pair<PersistedCookies, std::optional<std::string>> PersistedCookies::load(AppHandle& app) {
  PersistedCookies store;
  store.legacy_path = persistent_cookie_path(app);
  store.keyring_service = launcher_keyring_service(app);
  store.keyring_account = launcher_keyring_account();
  store.credential_store = system_credential_backend();
  return load_from(std::move(store));
}

std::pair<PersistedCookies, std::optional<std::string>> PersistedCookies::load_from(
    PersistedCookies store) {
  // A credential that is simply absent sets no warning; the chain falls through to the file
  // silently.
  std::optional<std::string> first_warning;
  if (auto entry = store.keyring_entry(); !entry) {
    first_warning = entry.error();
  } else if (auto secret = entry->get_password(); !secret) {
    first_warning =
        "Failed to load launcher auth credentials from the OS keychain: " + secret.error();
  } else if (*secret) {
    auto record = read_json<PersistedCookiesFile>(**secret);
    if (!record) {
      first_warning =
          "Failed to parse launcher auth credentials from the OS keychain: " + record.error();
    } else {
      // A usable credential wins; the older file is not looked at.
      auto warning = take_record(store, std::move(*record));
      return {std::move(store), std::move(warning)};
    }
  }

  auto migrated = store.migrate_file_cookies();
  if (!migrated) {
    // The store goes back without a record but with its locations set, so it can still be saved
    // later.
    return {std::move(store), joined(std::move(first_warning), migrated.error())};
  }
  std::optional<std::string> dropped;
  // Without an old file the inner optional is empty and the store stays as it was passed in.
  if (*migrated) dropped = take_record(store, std::move(**migrated));
  return {std::move(store), joined(std::move(first_warning), std::move(dropped))};
}

Result<CredentialEntry> PersistedCookies::keyring_entry() const {
  auto entry = CredentialEntry::open(credential_store, keyring_service, keyring_account);
  if (!entry) return fail("Failed to initialize launcher keychain entry: " + entry.error());
  return entry;
}

Result<void> PersistedCookies::save() const {
  // Serialized before the entry is opened, so a failure here leaves the stored credential as it
  // was.
  auto text = compact_persisted_cookies_text(PersistedCookiesFile{cookies, login_name});
  if (!text) return fail("Failed to serialize launcher cookies: " + text.error());
  auto entry = keyring_entry();
  if (!entry) return std::move(entry).take_error();

  // Cookies alone decide. A login name of "player" without cookies is not stored; that state takes
  // the removal path below.
  if (!cookies.empty()) {
    if (auto stored = entry->set_password(*text); !stored) {
      return fail("Failed to store launcher auth credentials in the OS keychain: " +
                  stored.error());
    }
    return {};
  }
  if (auto removed = entry->delete_credential(); !removed) {
    return fail("Failed to remove launcher auth credentials from the OS keychain: " +
                removed.error());
  }
  // The old file has to go too, or the next load would find no credential and bring its cookies
  // back.
  if (something_exists_at(legacy_path)) {
    if (auto removed = remove_file(legacy_path); !removed) {
      return fail("Failed to remove migrated launcher cookie file " + path_text(legacy_path) +
                  ": " + removed.error());
    }
  }
  return {};
}

Result<std::optional<PersistedCookiesFile>> PersistedCookies::migrate_file_cookies() const {
  if (!something_exists_at(legacy_path)) return std::optional<PersistedCookiesFile>();
  const std::string path = path_text(legacy_path);
  auto text = read_utf8_file(legacy_path);
  if (!text) {
    return fail("Failed to read migrated launcher cookie file " + path + ": " + text.error());
  }
  auto record = read_json<PersistedCookiesFile>(*text);
  if (!record) {
    return fail("Failed to parse migrated launcher cookie file " + path + ": " + record.error());
  }

  // Nothing worth keeping, so the file is removed and the credential store is left alone.
  if (!record->login_name && record->cookies.empty()) {
    if (auto removed = remove_file(legacy_path); !removed) {
      return fail("Failed to remove empty migrated launcher cookie file " + path + ": " +
                  removed.error());
    }
    return std::optional<PersistedCookiesFile>(std::move(*record));
  }

  // The cleaned cookies go into a copy. The returned record keeps the unsafe ones, so that
  // `take_record` drops them again and can give its warning.
  PersistedCookies copy = *this;
  copy.login_name = record->login_name;
  copy.cookies = record->cookies;
  drop_unsafe_cookies(copy.cookies);
  // Comes before the removal below, so the cookies are in the credential store before the file
  // goes.
  LAUNCHER_TRY(copy.save());
  // Checked again because a save without cookies removes the file itself, for example when every
  // cookie was dropped above.
  if (something_exists_at(legacy_path)) {
    if (auto removed = remove_file(legacy_path); !removed) {
      return fail("Failed to remove migrated launcher cookie file " + path + ": " +
                  removed.error());
    }
  }
  return std::optional<PersistedCookiesFile>(std::move(*record));
}

}  // namespace launcher
