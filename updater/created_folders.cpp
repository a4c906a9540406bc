#include "updater/created_folders.hpp"

#include <system_error>

namespace updater {

namespace fs = std::filesystem;

CreatedFolders::~CreatedFolders() {
  for (auto folder = made_.rbegin(); folder != made_.rend(); ++folder) {
    std::error_code ignored;
    // Removing a folder removes it only when it is empty; a link put in its place stays.
    if (fs::symlink_status(*folder, ignored).type() == fs::file_type::directory) {
      fs::remove(*folder, ignored);
    }
  }
}

launcher::Result<void> CreatedFolders::create(const fs::path& relative) {
  fs::path folder = base_;
  for (const fs::path& component : relative) {
    folder /= component;
    std::error_code error;
    if (fs::create_directory(folder, error)) made_.push_back(folder);
    if (error) return launcher::fail(error.message(), error);
  }
  return {};
}

}  // namespace updater
