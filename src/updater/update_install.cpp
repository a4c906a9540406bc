#include "updater/update_install.hpp"

#include <filesystem>
#include <initializer_list>
#include <string>
#include <system_error>
#include <vector>

#include "config/endpoints.hpp"
#include "game/checked_record.hpp"
#include "platform/executable_path.hpp"
#include "platform/process_start.hpp"
#include "progress/emit_progress.hpp"
#include "updater/install_folder_access.hpp"
#include "updater/install_lock.hpp"
#include "updater/semver.hpp"
#include "updater/staged_updater.hpp"
#include "updater/update_check.hpp"
#include "updater/update_download.hpp"
#include "updater/update_handover.hpp"
#include "updater/update_package.hpp"

namespace launcher {

namespace {

namespace fs = std::filesystem;

Result<void> ensure_updater_present(const fs::path& updater) {
  // A replacement of the updater cut short leaves the new one staged where the old one was.
  auto finished = finish_updater_replacement(updater.parent_path());
  if (!finished) {
    return fail("Failed to finish the interrupted replacement of " + updater.string() + ": " +
                finished.error());
  }
  std::error_code error;
  if (fs::exists(updater, error)) return {};
  return fail("Updater helper not found at " + updater.string() + ". The launcher needs " +
              std::string(kUpdaterExecutableName) + " next to the main executable.");
}

Result<fs::path> install_folder_of(const fs::path& executable) {
  if (!executable.has_parent_path()) return fail("Unable to determine launcher install directory");
  return executable.parent_path();
}

// The updater works with this account's rights: where they cannot replace the launcher's files,
// a handover would only end the launcher for an install that never comes.
Result<void> ensure_replaceable(const fs::path& folder, const fs::path& executable,
                                const fs::path& updater, const std::string& version) {
  auto replaceable = check_files_replaceable(folder, {executable, updater});
  if (replaceable) return {};
  return fail("Launcher update " + version + " cannot be installed: " + folder.string() +
              " cannot be written by this account (" + replaceable.error() +
              "); the update needs an account that can write it.");
}

// The records are put in place by a rename after being prepared under a temporary name, and
// neither step can replace a folder: one at those names would keep the updater from leaving why
// an install failed, and the launcher it starts again would hand the same package over without
// end. Only a plain file or a link, which a record replaces, may stand there.
Result<void> ensure_record_names_free(const fs::path& update_folder) {
  const fs::path failure = update_folder / kFailureRecordName;
  for (const fs::path& name :
       {failure, checked_record_temp_path(failure), update_folder / kHandoverRecordName}) {
    std::error_code error;
    const fs::file_type type = fs::symlink_status(name, error).type();
    if (type == fs::file_type::not_found || type == fs::file_type::regular ||
        type == fs::file_type::symlink) {
      continue;
    }
    return fail("Failed to prepare the records of the launcher update in " + name.string() + ": " +
                (type == fs::file_type::none ? error.message() : "it is not a plain file"));
  }
  return {};
}

// One install at a time per install folder, from before the download until the updater has put
// the new files in place: a second one would download beside it, remove what it uses and start a
// second updater that waits out the first.
Result<InstallLock> lock_install_folder(const fs::path& folder) {
  auto taken = InstallLock::take(folder);
  LAUNCHER_TRY(taken);
  if (!*taken) return fail(install_lock_busy_text(folder));
  return std::move(**taken);
}

// The outcome of the last handover, which no updater works on while this launcher holds the
// lock, as the answer for the version on offer: nothing when it is no reason to stop.
Result<void> check_last_handover(const fs::path& update_folder, const fs::path& install_folder,
                                 const std::string& version, const std::string& current) {
  const auto ended = take_ended_handover(update_folder);
  if (!ended || ended->version != version) return {};
  // Only the first launcher after an install sees what was installed; a player's own later start
  // tries again.
  if (ended->installed) {
    return fail("Launcher update " + version +
                " was just installed, but this launcher still reports version " + current +
                "; it is not installed again.");
  }
  return fail("Launcher update " + version +
              " could not be installed: the updater ended without leaving its reason; see " +
              (install_folder / kUpdaterLogName).string());
}

Result<void> start_updater(const fs::path& updater, const fs::path& package,
                           const fs::path& install_folder, const fs::path& executable,
                           const InstallLock& lock) {
  const std::vector<std::string> args{"--package",     package.string(),
                                      "--install-dir", install_folder.string(),
                                      "--restart",     executable.string()};
  // The updater holds the lock from here on, so no other launcher takes it in between.
  auto started = start_process(updater, args, std::nullopt, lock.to_pass_on());
  if (!started) return fail("Failed to launch updater helper: " + started.error());
  return {};
}

// What this install wrote into its own update folder for an updater that never got it: a
// package left there would only wait for the next download, and a record naming a package that
// is gone reads as an install done.
void remove_written(std::initializer_list<fs::path> files) {
  std::error_code ignored;
  for (const fs::path& file : files) fs::remove(file, ignored);
}

}  // namespace

Result<bool> install_self_update_command(const CommandContext& context) {
  AppHandle& app = context.app;
  auto client = HttpClient::create();
  if (!client) return fail("Failed to fetch update manifest: " + client.error());
  const std::string current = app.package_version();
  const std::string manifest_url = update_manifest_url();

  LAUNCHER_TRY(emit_update_progress(app, "checking", "Checking launcher updates at " + manifest_url,
                                    std::nullopt, std::nullopt));
  auto manifest = fetch_update_manifest(*client, manifest_url);
  LAUNCHER_TRY(manifest);
  auto newer = is_version_newer(manifest->version, current);
  LAUNCHER_TRY(newer);
  if (!*newer) {
    LAUNCHER_TRY(emit_update_progress(app, "idle",
                                      "Launcher " + current + " is already up to date.",
                                      std::nullopt, std::nullopt));
    return false;
  }
  // Only the first launcher after an install sees why it failed, whatever stops this start
  // otherwise: a player's own later start tries again.
  if (auto failure = take_update_failure_of(app.identifier());
      failure && failure->version == manifest->version) {
    return fail("Launcher update " + manifest->version +
                " could not be installed: " + failure->reason);
  }

  auto executable = current_executable_path();
  LAUNCHER_TRY(executable);
  const fs::path updater = updater_binary_path(*executable);
  auto install_folder = install_folder_of(*executable);
  LAUNCHER_TRY(install_folder);
  LAUNCHER_TRY(ensure_replaceable(*install_folder, *executable, updater, manifest->version));
  auto lock = lock_install_folder(*install_folder);
  LAUNCHER_TRY(lock);
  LAUNCHER_TRY(ensure_updater_present(updater));
  auto package = temp_update_path(manifest->version, app.identifier());
  LAUNCHER_TRY(package);
  LAUNCHER_TRY(ensure_record_names_free(package->parent_path()));
  LAUNCHER_TRY(
      check_last_handover(package->parent_path(), *install_folder, manifest->version, current));
  remove_packages_of_ended_launchers(*package);

  LAUNCHER_TRY(emit_update_progress(app, "downloading",
                                    "Downloading launcher update package " + manifest->version, 0,
                                    std::nullopt));
  LAUNCHER_TRY(download_and_verify_update(*client, *manifest, *package, app, context.executor));
  LAUNCHER_TRY(emit_update_progress(app, "installing", "Launching updater helper", std::nullopt,
                                    std::nullopt));
  const fs::path record = package->parent_path() / kHandoverRecordName;
  if (auto recorded = record_handover(*package, manifest->version); !recorded) {
    remove_written({*package});
    return fail("Failed to record the launcher update being installed in " + record.string() +
                ": " + recorded.error());
  }
  if (auto started = start_updater(updater, *package, *install_folder, *executable, *lock);
      !started) {
    remove_written({*package, record});
    return std::move(started).take_error();
  }
  app.exit(0);
  return true;
}

}  // namespace launcher
