// The install folder's update lock as this updater process holds it, so that one launcher update
// at a time works on the install folder. Taken over from the process that started this one (the
// launcher, or for the finalizing copy the updater in install mode), or else taken, before
// anything is written; passed on to the finalizing copy; let go right before a launcher is
// started, so that the launcher never meets the lock of the install that started it. The updater
// is single-threaded, and so is this.
#pragma once

#include <filesystem>
#include <optional>

#include "lib/result.hpp"
#include "platform/process_start.hpp"

namespace updater {

// Fails with launcher::install_lock_busy_text while another install holds the lock, or with the
// reason it could not be taken.
launcher::Result<void> hold_install_lock(const std::filesystem::path& install_folder);

// Lets go of the lock; a process it was passed on to keeps holding it.
void release_install_lock();

// How a process started now gets the lock too; nothing when this process holds none.
std::optional<launcher::PassedHandle> install_lock_to_pass_on();

}  // namespace updater
