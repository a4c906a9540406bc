#include <cstdlib>

#include "platform/user_config_dir.hpp"

namespace launcher {

namespace {

// An environment value that names an absolute folder; relative values are ignored, as the
// XDG base directory rules ask.
std::optional<std::filesystem::path> absolute_env_path(const char* name) {
  const char* value = std::getenv(name);
  if (!value || !*value) return std::nullopt;
  std::filesystem::path path(value);
  if (!path.is_absolute()) return std::nullopt;
  return path;
}

}  // namespace

std::optional<std::filesystem::path> user_config_dir() {
  if (auto config_home = absolute_env_path("XDG_CONFIG_HOME")) return config_home;
  if (auto home = absolute_env_path("HOME")) return *home / ".config";
  return std::nullopt;
}

}  // namespace launcher
