#include "updater/extract_package.hpp"

namespace updater {

launcher::Result<PackageFile> open_package(const std::filesystem::path& package) {
  auto opened = PackageFile::open(package);
  if (!opened) return launcher::fail("Failed to open update package: " + opened.error());
  return opened;
}

}  // namespace updater
