// One install attempt of the updater's install mode.
#pragma once

#include <filesystem>
#include <optional>

#include "lib/result.hpp"
#include "updater/system.hpp"

namespace updater {

struct InstallInputs {
  std::filesystem::path package;
  std::filesystem::path install_folder;
  std::filesystem::path launcher;
  std::filesystem::path extraction_folder;
  std::filesystem::path log;
};

// Unpacks the package, copies it over the install folder (a new updater is set aside as
// "updater.new" instead) and starts either the launcher or, when "updater.new" is present, the
// updater's finalizing copy. Fails as a whole with the first step's message; a failed attempt has
// started no process. Logs its own steps. The first attempt that can open the package keeps it
// open in `package` for every later one.
launcher::Result<void> install_package(const InstallInputs& inputs,
                                       std::optional<PackageFile>& package);

}  // namespace updater
