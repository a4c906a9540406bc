#include "updater/install_package.hpp"

#include <optional>
#include <string>

#include "platform/executable_path.hpp"
#include "platform/process_start.hpp"
#include "updater/created_folders.hpp"
#include "updater/destinations.hpp"
#include "updater/extract_package.hpp"
#include "updater/install_file.hpp"
#include "updater/launcher_start.hpp"
#include "updater/leftovers.hpp"
#include "updater/log.hpp"
#include "updater/package_rules.hpp"
#include "updater/path_lengths.hpp"
#include "updater/system.hpp"
#include "updater/update_lock.hpp"
#include "updater/updater_files.hpp"

namespace updater {
namespace {

namespace fs = std::filesystem;
using launcher::fail;
using launcher::Result;
using launcher::with_prefix;

bool is_launcher(const fs::path& destination, const InstallInputs& inputs) {
  return same_install_place(destination, inputs.launcher) ||
         same_install_place(destination, inputs.install_folder / launcher::kLauncherExecutableName);
}

// The launcher and the updater must stay runnable whatever the package recorded; other files
// keep the mode they were extracted with, which no one but their owner may write.
std::uint32_t installed_mode(const fs::directory_entry& item, const fs::path& destination,
                             bool is_updater, const InstallInputs& inputs) {
  if (is_updater || is_launcher(destination, inputs)) return kProgramMode;
  std::error_code error;
  const auto extracted = static_cast<std::uint32_t>(item.status(error).permissions());
  return error ? kUnrecordedMode : kept_mode(extracted);
}

Result<void> stage_item(const fs::directory_entry& item, const InstallInputs& inputs,
                        CreatedFolders& folders, PendingCopies& pending) {
  std::error_code error;
  const fs::path relative = item.path().lexically_relative(inputs.extraction_folder);
  if (relative.empty() || *relative.begin() == "..") {
    return fail("Failed to resolve extracted path: " + path_text(item.path()) + " is not below " +
                path_text(inputs.extraction_folder));
  }
  const fs::path destination = inputs.install_folder / relative;
  if (item.symlink_status(error).type() == fs::file_type::directory) {
    auto created = folders.create(relative);
    if (!created) {
      return with_prefix("Failed to create destination directory: ",
                         std::move(created).take_error());
    }
    return {};
  }
  auto created = folders.create(relative.parent_path());
  if (!created) {
    return with_prefix("Failed to create destination parent directory: ",
                       std::move(created).take_error());
  }
  const bool is_updater = is_top_level_updater(relative);
  const std::uint32_t mode = installed_mode(item, destination, is_updater, inputs);
  if (is_updater) {
    // The running updater's own file is never overwritten; the finalizing copy swaps it later.
    const fs::path staged = inputs.install_folder / kStagedUpdaterFileName;
    auto temp = write_beside(item.path(), staged, mode);
    if (!temp) {
      return with_prefix("Failed to stage updater helper replacement: ",
                         std::move(temp).take_error());
    }
    pending.add(std::move(*temp), staged, "Failed to stage updater helper replacement: ");
    return {};
  }
  const bool replacing = fs::exists(fs::symlink_status(destination, error));
  if (replacing) {
    auto replaceable = check_replaceable(destination);
    if (!replaceable) {
      return with_prefix("Failed to remove old file " + path_text(destination) + ": ",
                         std::move(replaceable).take_error());
    }
  }
  auto temp = write_beside(item.path(), destination, mode);
  if (!temp) {
    return with_prefix("Failed to copy update file " + path_text(destination) + ": ",
                       std::move(temp).take_error());
  }
  // The launcher's file goes in last: until then the old launcher stands among whatever new files
  // a cut-short run left, and installs its update again; from then on every new file is there.
  pending.add(std::move(*temp), destination,
              (replacing ? "Failed to remove old file " : "Failed to copy update file ") +
                  path_text(destination) + ": ",
              is_launcher(destination, inputs));
  return {};
}

Result<void> copy_into_install_folder(const InstallInputs& inputs) {
  log_message(inputs.log, "Copying package contents into " + path_text(inputs.install_folder));
  // Declared first, ended last: a failed attempt's new files are gone before its folders go.
  CreatedFolders folders(inputs.install_folder);
  PendingCopies pending;
  std::error_code error;
  // Each folder comes before its contents; links are not followed.
  fs::recursive_directory_iterator walk(inputs.extraction_folder, error);
  for (; !error && walk != fs::recursive_directory_iterator(); walk.increment(error)) {
    LAUNCHER_TRY(stage_item(*walk, inputs, folders, pending));
  }
  if (error) return fail("Failed while walking extracted package: " + error.message(), error);
  LAUNCHER_TRY(pending.commit(inputs.install_folder));
  folders.keep();
  return {};
}

Result<void> start_finalizer(const InstallInputs& inputs) {
  log_message(inputs.log, "Staged updater replacement detected. Spawning updater finalizer.");
  auto self = launcher::current_executable_path();
  if (!self) return fail("Failed to locate updater executable: " + self.error());
  const fs::path swap = inputs.install_folder / kSwapFileName;
  std::error_code error;
  if (fs::exists(fs::symlink_status(swap, error))) {
    auto ignored = remove_file(swap);
    (void)ignored;
  }
  fs::copy_file(*self, swap, fs::copy_options::overwrite_existing, error);
  if (error) {
    return fail("Failed to create updater finalizer " + path_text(swap) + ": " + error.message(),
                error);
  }
  log_message(inputs.log, "Launching updater finalizer " + path_text(swap));
  const std::vector<std::string> args = {"--finalize",
                                         "--staged-updater",
                                         path_text(inputs.install_folder / kStagedUpdaterFileName),
                                         "--updater-target",
                                         path_text(inputs.install_folder / kUpdaterExecutableName),
                                         "--install-dir",
                                         path_text(inputs.install_folder),
                                         "--restart",
                                         path_text(inputs.launcher)};
  // The copy holds the install folder's lock until it starts the launcher.
  auto started =
      launcher::start_process(swap, args, inputs.install_folder, install_lock_to_pass_on());
  if (!started) return fail("Failed to launch updater finalizer: " + started.error());
  log_message(inputs.log, "Updater finalizer spawned with pid " + std::to_string(*started));
  return {};
}

// Why the package cannot be installed, or nothing when it can. Fails only when the free space
// cannot be read: that says nothing of the package, and the next attempt judges it again.
Result<std::optional<std::string>> find_refusal(const PackageFile& file,
                                                const InstallInputs& inputs) {
  auto entries = check_package(file);
  if (!entries) return std::optional<std::string>(entries.error());
  auto lengths = check_path_lengths(inputs.extraction_folder, inputs.install_folder, *entries);
  if (!lengths) return std::optional<std::string>(lengths.error());
  // Half-written files of runs cut short go before the room is counted.
  remove_successors_left(inputs.install_folder, *entries);
  auto placed = check_destinations(inputs.install_folder, *entries);
  if (!placed) return std::optional<std::string>(placed.error());
  auto extraction = inputs.read_disk(inputs.extraction_folder);
  LAUNCHER_TRY(extraction);
  auto install = inputs.read_disk(inputs.install_folder);
  LAUNCHER_TRY(install);
  auto room = check_room(*extraction, *install, *entries);
  if (!room) return std::optional<std::string>(room.error());
  return std::optional<std::string>();
}

// Opens the package on the first attempt that can and judges it once.
Result<void> open_and_check(const InstallInputs& inputs, PackageState& package) {
  if (!package.file) {
    auto opened = open_package(inputs.package);
    LAUNCHER_TRY(opened);
    package.file.emplace(std::move(*opened));
  }
  if (!package.checked) {
    auto refusal = find_refusal(*package.file, inputs);
    LAUNCHER_TRY(refusal);
    package.refusal = std::move(*refusal);
    package.checked = true;
  }
  if (package.refusal) return fail(*package.refusal);
  return {};
}

}  // namespace

Result<void> install_package(const InstallInputs& inputs, PackageState& package) {
  if (!package.installed) {
    log_message(inputs.log, "Extracting package " + path_text(inputs.package));
    LAUNCHER_TRY(open_and_check(inputs, package));
    LAUNCHER_TRY(extract_package(*package.file, inputs.extraction_folder));
    LAUNCHER_TRY(copy_into_install_folder(inputs));
    // The launcher started next takes a package still in its update folder for one the updater
    // did not install, and would install it again: it goes before anything is started.
    package.installed = true;
    package.file.reset();  // Windows deletes no file that is open
    cleanup_path(inputs.package);
  }
  // A "updater.new" left by an earlier run counts as well.
  std::error_code error;
  if (fs::exists(inputs.install_folder / kStagedUpdaterFileName, error)) {
    return start_finalizer(inputs);
  }
  return restart_launcher(inputs.launcher, inputs.install_folder, inputs.log,
                          "Restarting launcher directly: ");
}

}  // namespace updater
