#include <cstdlib>

#include "platform/user_config_dir.hpp"
#include "platform/xdg_dir_posix.hpp"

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

std::optional<std::filesystem::path> xdg_dir(const char* variable, const char* below_home) {
  if (auto folder = absolute_env_path(variable)) return folder;
  if (auto home = absolute_env_path("HOME")) return *home / below_home;
  return std::nullopt;
}

std::optional<std::filesystem::path> user_config_dir() {
  return xdg_dir("XDG_CONFIG_HOME", ".config");
}

}  // namespace launcher
