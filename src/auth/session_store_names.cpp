/*
 * Builds the cookie file path and the credential's names from the application identifier.
 */
#include "auth/session_store_names.hpp"

#include <system_error>

#include "platform/user_config_dir.hpp"

namespace launcher {

namespace {

constexpr const char* kLegacyCookieFileName = "auth-cookies.json";

}  // namespace

std::filesystem::path persistent_cookie_path(const AppHandle& app) {
  if (auto config = user_config_dir()) return *config / app.identifier() / kLegacyCookieFileName;
  // With an error_code the lookup does not throw: on failure the folder is empty and the result is
  // the relative "launcher/auth-cookies.json".
  std::error_code error;
  std::filesystem::path temp = std::filesystem::temp_directory_path(error);
  return temp / "launcher" / kLegacyCookieFileName;
}

std::string launcher_keyring_service(const AppHandle& app) {
  return app.identifier() + ".launcher.auth";
}

std::string launcher_keyring_account() { return "session-cookies"; }

}  // namespace launcher
