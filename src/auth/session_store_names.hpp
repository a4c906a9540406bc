// Where the session store lives: the credential's service and account names and the path of the
// older cookie file. Pure functions of the application identity and the environment.
#pragma once

#include <filesystem>
#include <string>

#include "lib/app_handle.hpp"

namespace launcher {

// The per-user config folder, in it a folder named by the application identifier, in that
// "auth-cookies.json"; the temporary folder's "launcher" folder when the platform names no
// config folder.
std::filesystem::path persistent_cookie_path(const AppHandle& app);

// The application identifier followed by ".launcher.auth".
std::string launcher_keyring_service(const AppHandle& app);

// "session-cookies".
std::string launcher_keyring_account();

}  // namespace launcher
