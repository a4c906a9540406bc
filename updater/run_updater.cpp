#include "updater/run_updater.hpp"

#include <chrono>
#include <cstdio>
#include <optional>
#include <string_view>
#include <thread>
#include <utility>

#include "platform/executable_path.hpp"
#include "updater/command_line.hpp"
#include "updater/finalize.hpp"
#include "updater/install_package.hpp"
#include "updater/launcher_start.hpp"
#include "updater/leftovers.hpp"
#include "updater/log.hpp"
#include "updater/staged_updater.hpp"
#include "updater/system.hpp"
#include "updater/update_lock.hpp"
#include "updater/updater_files.hpp"

namespace updater {
namespace {

// How the log announces the launcher that a finalizing copy starts when it cannot finish.
constexpr std::string_view kFinalizerRestart = "Restarting launcher after finalizing failed: ";

namespace fs = std::filesystem;
using launcher::fail;
using launcher::Result;
using launcher::with_prefix;

// About 30 seconds for the launcher (or the old updater) to end, plus the attempts' own time.
constexpr int kAttempts = 120;
constexpr std::chrono::milliseconds kPause{250};

// Clears away what earlier runs that were cut short left, then makes this run's own folder.
Result<fs::path> fresh_extraction_folder(const fs::path& install_dir) {
  std::error_code error;
  const fs::path temp = fs::temp_directory_path(error);
  if (error) {
    return fail("Failed to find a temporary folder for extraction: " + error.message(), error);
  }
  remove_leftovers(temp, install_dir);
  auto folder = create_private_folder(
      temp, std::string(kExtractionFolderPrefix) + std::to_string(current_process_id()));
  if (!folder) {
    return with_prefix("Failed to create extraction folder in " + path_text(temp) + ": ",
                       std::move(folder).take_error());
  }
  return folder;
}

// Finalize mode moves one file over another and then deletes its own: it only ever moves the
// install folder's staged updater onto the install folder's updater.
Result<void> check_finalize_path(std::string_view what, const fs::path& given,
                                 const fs::path& expected) {
  if (given.lexically_normal() == expected.lexically_normal()) return {};
  return fail("Refusing to finalize: the " + std::string(what) + " must be " + path_text(expected) +
              ", not " + path_text(given));
}

Result<void> check_finalize_paths(const fs::path& staged, const fs::path& target,
                                  const fs::path& install_dir) {
  LAUNCHER_TRY(check_finalize_path("staged updater", staged, install_dir / kStagedUpdaterFileName));
  return check_finalize_path("updater target", target, install_dir / kUpdaterExecutableName);
}

// An updater killed while it replaced itself may have left its successor staged and no updater.
void finish_replacement_cut_short(const InstallInputs& inputs) {
  const std::string updater = path_text(inputs.install_folder / kUpdaterExecutableName);
  auto finished = launcher::finish_updater_replacement(inputs.install_folder);
  if (!finished) {
    log_message(inputs.log, "Failed to finish the interrupted replacement of " + updater + ": " +
                                finished.error());
  } else if (*finished) {
    log_message(inputs.log, "Finished the interrupted replacement of " + updater);
  }
}

// For the ways the updater ends that started no launcher: its failure can only be logged.
void restart_launcher_or_log(const fs::path& launcher, const fs::path& install_folder,
                             const fs::path& log, std::string_view announcement) {
  auto started = restart_launcher(launcher, install_folder, log, announcement);
  if (!started) log_message(log, started.error());
}

// The launcher's file is replaced last, so a failed install before its files were in place left the
// old launcher: it starts again and finds the reason in its update folder, instead of the player
// being left without a launcher. Without the reason it would find the package still there and
// hand it over again at once, and again: then it is not started.
void restart_old_launcher(const InstallInputs& inputs, const std::string& reason,
                          const LeaveFailure& leave_failure) {
  auto left = leave_failure(inputs.package, reason);
  if (!left || !*left) release_install_lock();  // its work is over: no launcher follows
  if (!left) {
    log_message(inputs.log,
                "Not restarting launcher: failed to leave the reason for the failed install: " +
                    left.error());
    return;
  }
  if (!*left) {
    log_message(inputs.log, "Not restarting launcher: no handover record of " +
                                path_text(inputs.package) +
                                " to leave the reason for the failed install beside");
    return;
  }
  restart_launcher_or_log(inputs.launcher, inputs.install_folder, inputs.log,
                          "Restarting launcher after the failed install: ");
}

Result<void> run_install(const std::vector<std::string>& args, const LeaveFailure& leave_failure) {
  auto package = arg_value(args, "--package");
  LAUNCHER_TRY(package);
  auto install_dir = arg_value(args, "--install-dir");
  LAUNCHER_TRY(install_dir);
  auto restart = arg_value(args, "--restart");
  LAUNCHER_TRY(restart);

  InstallInputs inputs{*package, *install_dir, *restart, fs::path(), *install_dir / kLogFileName};
  log_message(inputs.log, "Updater started. package=" + path_text(inputs.package) +
                              " install_dir=" + path_text(inputs.install_folder) +
                              " restart=" + path_text(inputs.launcher));
  if (auto held = hold_install_lock(inputs.install_folder); !held) {
    log_message(inputs.log, held.error());
    return held;
  }
  finish_replacement_cut_short(inputs);
  auto extraction = fresh_extraction_folder(inputs.install_folder);
  if (!extraction) {
    log_message(inputs.log, extraction.error());
    restart_old_launcher(inputs, extraction.error(), leave_failure);
    return std::move(extraction).take_error();
  }
  inputs.extraction_folder = std::move(*extraction);

  std::string last_error;
  PackageState opened;
  for (int attempt = 1; attempt <= kAttempts; ++attempt) {
    auto installed = install_package(inputs, opened);
    if (installed) {
      log_message(inputs.log, "Update install completed successfully.");
      cleanup_path(inputs.extraction_folder);
      return {};
    }
    last_error = installed.error();
    log_message(inputs.log, "Install attempt failed: " + last_error);
    // No later attempt reads another package, and no wait makes a read-only disk writable.
    if (opened.refused() || waiting_cannot_cure(installed.cause())) break;
    std::this_thread::sleep_for(kPause);
  }
  // The package stays for a later try.
  cleanup_path(inputs.extraction_folder);
  if (!opened.installed) {
    restart_old_launcher(inputs, last_error, leave_failure);
  } else {
    // The new files are in place but the finalizing copy could not be started: a staged
    // updater.new waits for the next update, whose updater finishes its replacement.
    restart_launcher_or_log(inputs.launcher, inputs.install_folder, inputs.log,
                            "Restarting launcher without the finalizing copy: ");
  }
  return fail(last_error);
}

Result<void> run_finalize(const std::vector<std::string>& args) {
  auto staged = arg_value(args, "--staged-updater");
  LAUNCHER_TRY(staged);
  auto target = arg_value(args, "--updater-target");
  LAUNCHER_TRY(target);
  auto install_dir = arg_value(args, "--install-dir");
  LAUNCHER_TRY(install_dir);
  auto restart = arg_value(args, "--restart");
  LAUNCHER_TRY(restart);
  auto self = launcher::current_executable_path();
  if (!self) return fail("Failed to locate finalizer executable: " + self.error());
  LAUNCHER_TRY(check_finalize_paths(*staged, *target, *install_dir));

  const FinalizeInputs inputs{*staged,  *target, *install_dir,
                              *restart, *self,   *install_dir / kLogFileName};
  log_message(inputs.log, "Finalizer started. staged_updater=" + path_text(inputs.staged_updater) +
                              " updater_target=" + path_text(inputs.updater_target) +
                              " restart=" + path_text(inputs.launcher));
  // The new files are in place whatever keeps this copy from the lock: a launcher starts, and the
  // staged updater waits for the next update.
  if (auto held = hold_install_lock(inputs.install_folder); !held) {
    log_message(inputs.log, held.error());
    restart_launcher_or_log(inputs.launcher, inputs.install_folder, inputs.log, kFinalizerRestart);
    return held;
  }
  FinalizeState state;
  std::optional<std::string> incurable;
  for (int attempt = 1; attempt <= kAttempts; ++attempt) {
    auto finalized = finalize_attempt(inputs, state);
    if (finalized) {
      log_message(inputs.log, "Finalizer completed successfully.");
      return {};
    }
    log_message(inputs.log,
                "Finalizer attempt " + std::to_string(attempt) + " failed: " + finalized.error());
    // As for the install's attempts: no wait lets this account replace what it may not.
    if (waiting_cannot_cure(finalized.cause())) {
      incurable = finalized.error();
      break;
    }
    std::this_thread::sleep_for(kPause);
  }
  if (!state.launcher_started) {
    restart_launcher_or_log(inputs.launcher, inputs.install_folder, inputs.log, kFinalizerRestart);
  }
  return fail(incurable.value_or("Timed out finalizing updater replacement"));
}

}  // namespace

int run_updater(const std::vector<std::string>& args, const LeaveFailure& leave_failure) {
  auto done = is_finalize_mode(args) ? run_finalize(args) : run_install(args, leave_failure);
  if (done) return 0;
  const std::string line = "Updater failed: " + done.error() + "\n";
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
  return 1;
}

}  // namespace updater
