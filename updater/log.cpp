/*
 * Passes log lines to append_line and deletes temporary paths, dropping filesystem errors.
 */
#include "updater/log.hpp"

#include "updater/system.hpp"

namespace updater {

void log_message(const std::filesystem::path& log, std::string_view message) {
  append_line(log, message);
}

void cleanup_path(const std::filesystem::path& path) {
  std::error_code ignored;
  // Anything that is neither a folder nor a regular file stays.
  if (std::filesystem::is_directory(path, ignored)) {
    std::filesystem::remove_all(path, ignored);
  } else if (std::filesystem::is_regular_file(path, ignored)) {
    std::filesystem::remove(path, ignored);
  }
}

}  // namespace updater
