// One attempt of the finalizing copy: put the staged updater in place and restart the launcher.
#pragma once

#include <filesystem>

#include "lib/result.hpp"

namespace updater {

struct FinalizeInputs {
  std::filesystem::path staged_updater;
  std::filesystem::path updater_target;
  std::filesystem::path install_folder;
  std::filesystem::path launcher;
  std::filesystem::path own_executable;
  std::filesystem::path log;
};

// What the attempts of one finalizing copy have done, so that none is done twice.
struct FinalizeState {
  bool replaced = false;          // the staged updater is in place
  bool launcher_started = false;  // the launcher was started
};

// Replaces the target with the staged updater (failing while the old updater still runs),
// starts the launcher and then the script that deletes `own_executable` about two seconds after
// this process has ended. Fails with the first step's message, a later attempt taking up from the
// step that failed. Once the launcher has started the update is done: a clean-up that cannot be
// scheduled is logged and the attempt succeeds (the next update removes the copy). Logs its own
// steps.
launcher::Result<void> finalize_attempt(const FinalizeInputs& inputs, FinalizeState& state);

}  // namespace updater
