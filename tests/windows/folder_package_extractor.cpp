// The ZIP reader has no Windows build here (libzip), so the install-mode tests hand the updater
// its package as a folder, whose tree this copies into the extraction folder in place of the
// archive's entries. Everything after the extraction is the updater's own code.
#include <filesystem>

#include "updater/extract_package.hpp"

namespace updater {

launcher::Result<void> extract_package(const std::filesystem::path& package,
                                       const std::filesystem::path& folder) {
  namespace fs = std::filesystem;
  std::error_code error;
  fs::recursive_directory_iterator walk(package, error);
  for (; !error && walk != fs::recursive_directory_iterator(); walk.increment(error)) {
    const fs::path target = folder / walk->path().lexically_relative(package);
    if (walk->is_directory()) {
      fs::create_directories(target, error);
    } else {
      // An earlier attempt's file goes first: this toolchain's copy_file cannot overwrite.
      fs::remove(target, error);
      if (!error) fs::copy_file(walk->path(), target, error);
    }
    if (error) break;
  }
  if (error) return launcher::fail("Failed to read update package ZIP: " + error.message());
  return {};
}

}  // namespace updater
