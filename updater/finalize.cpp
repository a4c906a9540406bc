/*
 * Finishes an update in three steps: the staged updater takes the target's place, the launcher is
 * started, and a script is left to delete the running copy. The first two steps are recorded in
 * the caller's state as they succeed, so the same state must be passed to each attempt. A failure
 * in either one ends the attempt, while a failure in the third is only logged.
 */
#include "updater/finalize.hpp"

#include <utility>

#include "updater/cleanup_script.hpp"
#include "updater/launcher_start.hpp"
#include "updater/log.hpp"
#include "updater/staged_updater.hpp"
#include "updater/system.hpp"
#include "updater/updater_files.hpp"

namespace updater {
namespace {

namespace fs = std::filesystem;
using launcher::fail;
using launcher::Result;
using launcher::with_prefix;

// The file is closed explicitly so that a failure to close is returned, and so that the script is
// complete before the interpreter opens it.
Result<void> write_cleanup_script(const fs::path& script, const fs::path& self) {
  auto text = cleanup_script_text(self, script.parent_path());
  LAUNCHER_TRY(text);
  auto file = OutputFile::create(script);
  LAUNCHER_TRY(file);
  LAUNCHER_TRY(file->write(text->data(), text->size()));
  return file->close();
}

// The script goes directly into the install folder, which therefore is also its working folder;
// the names in its text may be relative to that.
Result<void> schedule_cleanup(const FinalizeInputs& inputs) {
  const fs::path script = inputs.install_folder / kCleanupScriptName;
  auto written = write_cleanup_script(script, inputs.own_executable);
  if (!written) {
    return with_prefix("Failed to write updater cleanup script: ", std::move(written).take_error());
  }
  log_message(inputs.log, "Scheduling cleanup of " + path_text(inputs.own_executable));
  auto cleanup = start_cleanup_script(script);
  if (!cleanup) {
    return with_prefix("Failed to launch updater cleanup script: ",
                       std::move(cleanup).take_error());
  }
  return {};
}

// The staged file is inspected before the target is touched, so a missing or unsuitable one leaves
// the old updater where it is.
Result<void> replace_updater(const FinalizeInputs& inputs) {
  const std::string staged = path_text(inputs.staged_updater);
  switch (launcher::inspect_staged_updater(inputs.staged_updater)) {
    case launcher::StagedUpdater::complete:
      break;
    case launcher::StagedUpdater::missing:
      return fail("Staged updater missing at " + staged);
    case launcher::StagedUpdater::not_a_regular_file:
      return fail("Staged updater " + staged + " is not a regular file");
    case launcher::StagedUpdater::not_own:
      return fail("Staged updater " + staged + " belongs to another user");
  }
  // Refused while the old updater still runs: this is the wait for it to end.
  auto prepared = prepare_replacement(inputs.updater_target);
  if (!prepared) {
    return with_prefix(
        "Failed to remove existing updater " + path_text(inputs.updater_target) + ": ",
        std::move(prepared).take_error());
  }
  std::error_code error;
  fs::rename(inputs.staged_updater, inputs.updater_target, error);
  if (error) {
    return fail(
        "Failed to replace updater " + path_text(inputs.updater_target) + ": " + error.message(),
        error);
  }
  return {};
}

}  // namespace

Result<void> finalize_attempt(const FinalizeInputs& inputs, FinalizeState& state) {
  if (!state.replaced) {
    LAUNCHER_TRY(replace_updater(inputs));
    // Recorded at once because the rename has used up the staged file: if the launcher then fails
    // to start, the next attempt must skip the replacement, which would find nothing staged, and
    // go straight to the launcher.
    state.replaced = true;
  }
  if (!state.launcher_started) {
    LAUNCHER_TRY(restart_launcher(inputs.launcher, inputs.install_folder, inputs.log,
                                  "Restarting launcher from "));
    state.launcher_started = true;
  }
  // The update is done: the copy left by a clean-up that cannot run goes with the next update's
  // leftovers.
  auto scheduled = schedule_cleanup(inputs);
  if (!scheduled) log_message(inputs.log, scheduled.error());
  return {};
}

}  // namespace updater
