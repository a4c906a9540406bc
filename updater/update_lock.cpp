/*
 * Keeps the process's install lock in one shared object, which hold_install_lock fills from a
 * passed-on lock or else a newly taken one; the other two functions release it or hand it on.
 */
#include "updater/update_lock.hpp"

#include "updater/install_lock.hpp"

namespace updater {
namespace {

launcher::InstallLock& held_lock() {
  static launcher::InstallLock lock;
  return lock;
}

}  // namespace

launcher::Result<void> hold_install_lock(const std::filesystem::path& install_folder) {
  if (auto passed = launcher::InstallLock::passed_on(install_folder)) {
    held_lock() = std::move(*passed);
    return {};
  }
  auto taken = launcher::InstallLock::take(install_folder);
  LAUNCHER_TRY(taken);
  // An empty value inside a successful result means the lock is busy; other failures have already
  // returned above.
  if (!*taken) return launcher::fail(launcher::install_lock_busy_text(install_folder));
  held_lock() = std::move(**taken);
  return {};
}

void release_install_lock() { held_lock().release(); }

std::optional<launcher::PassedHandle> install_lock_to_pass_on() {
  if (!held_lock().held()) return std::nullopt;
  return held_lock().to_pass_on();
}

}  // namespace updater
