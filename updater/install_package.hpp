// One install attempt of the updater's install mode.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "lib/result.hpp"
#include "updater/package_rules.hpp"
#include "updater/system.hpp"

namespace updater {

struct InstallInputs {
  std::filesystem::path package;
  std::filesystem::path install_folder;
  std::filesystem::path launcher;
  std::filesystem::path extraction_folder;
  std::filesystem::path log;
  // Reads the free space of a folder's disk; tests give disks of any size.
  std::function<launcher::Result<Disk>(const std::filesystem::path&)> read_disk =
      updater::read_disk;
};

// What the attempts of one install share: the package, kept open from the first attempt that
// could open it, and the verdict on its contents and on the room for them, reached once since
// every attempt reads the same bytes.
struct PackageState {
  std::optional<PackageFile> file;
  bool checked = false;
  std::optional<std::string> refusal;  // why the package was refused or cannot fit
  bool installed = false;              // its files are in place and the package is removed
  bool refused() const { return refusal.has_value(); }
};

// Unpacks the package, copies it over the install folder (a new updater is set aside as
// "updater.new" instead) and starts either the launcher or, when "updater.new" is present, the
// updater's finalizing copy. Fails as a whole with the first step's message; a failed attempt has
// started no process, and one that fails before its new files are in place has removed the
// folders it made in the install folder, save those that hold anything. Logs its own steps. The
// first attempt that can open the package keeps it open in `package` for every later one and checks
// its contents (check_package), the places its entries go to (check_destinations) and the room on
// the disks (check_room); once refused, it fails every attempt with that refusal before anything is
// written. Free space that cannot be read fails the attempt alone. Once the new files are in
// place, the package is removed before any process starts, and a later attempt only starts it.
launcher::Result<void> install_package(const InstallInputs& inputs, PackageState& package);

}  // namespace updater
