// The in-memory session store: the signed-in login name and the session cookies, with where
// they are persisted. Lives inside LauncherState behind the cookies lock.
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>

namespace launcher {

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
};

}  // namespace launcher
