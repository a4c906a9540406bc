/*
 * Opens the package through PackageFile::open and, on failure, puts the failed step before the
 * error text.
 */
#include "updater/extract_package.hpp"

namespace updater {

launcher::Result<PackageFile> open_package(const std::filesystem::path& package) {
  auto opened = PackageFile::open(package);
  if (!opened) {
    return launcher::with_prefix("Failed to open update package: ", std::move(opened).take_error());
  }
  return opened;
}

}  // namespace updater
