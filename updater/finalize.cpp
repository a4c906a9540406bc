#include "updater/finalize.hpp"

#include "platform/process_start.hpp"
#include "updater/cleanup_script.hpp"
#include "updater/log.hpp"
#include "updater/staged_updater.hpp"
#include "updater/system.hpp"
#include "updater/updater_files.hpp"

namespace updater {
namespace {

namespace fs = std::filesystem;
using launcher::fail;
using launcher::Result;

Result<void> write_cleanup_script(const fs::path& script, const fs::path& self) {
  const auto text = cleanup_script_text(self, script.parent_path());
  if (!text) return fail("Failed to write updater cleanup script: " + text.error());
  auto file = OutputFile::create(script);
  if (!file) return fail("Failed to write updater cleanup script: " + file.error());
  auto written = file->write(text->data(), text->size());
  if (!written) return fail("Failed to write updater cleanup script: " + written.error());
  auto closed = file->close();
  if (!closed) return fail("Failed to write updater cleanup script: " + closed.error());
  return {};
}

}  // namespace

Result<void> finalize_attempt(const FinalizeInputs& inputs) {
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
    return fail("Failed to remove existing updater " + path_text(inputs.updater_target) + ": " +
                prepared.error());
  }
  std::error_code error;
  fs::rename(inputs.staged_updater, inputs.updater_target, error);
  if (error) {
    return fail("Failed to replace updater " + path_text(inputs.updater_target) + ": " +
                error.message());
  }
  log_message(inputs.log, "Restarting launcher from " + path_text(inputs.launcher));
  auto started = launcher::start_process(inputs.launcher, {}, inputs.install_folder);
  if (!started) return fail("Failed to restart launcher: " + started.error());

  const fs::path script = inputs.install_folder / kCleanupScriptName;
  LAUNCHER_TRY(write_cleanup_script(script, inputs.own_executable));
  log_message(inputs.log, "Scheduling cleanup of " + path_text(inputs.own_executable));
  auto cleanup = start_cleanup_script(script);
  if (!cleanup) return fail("Failed to launch updater cleanup script: " + cleanup.error());
  return {};
}

}  // namespace updater
