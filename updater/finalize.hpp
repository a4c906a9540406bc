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

// Replaces the target with the staged updater (failing while the old updater still runs),
// starts the launcher and then the script that deletes `own_executable` about two seconds after
// this process has ended. Fails with the first step's message. Logs its own steps.
launcher::Result<void> finalize_attempt(const FinalizeInputs& inputs);

}  // namespace updater
