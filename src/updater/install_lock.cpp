/*
 * Holds the parts of the lock that need no system calls; a move leaves kNone behind, so two
 * objects never release the same handle.
 */
#include "updater/install_lock.hpp"

#include <utility>

namespace launcher {

std::string install_lock_busy_text(const std::filesystem::path& install_folder) {
  return "A launcher update is already being installed in " + install_folder.string() +
         ". Try again when it has finished.";
}

InstallLock::InstallLock(InstallLock&& other) noexcept
    : handle_(std::exchange(other.handle_, kNone)) {}

InstallLock& InstallLock::operator=(InstallLock&& other) noexcept {
  // Without this test, a self-move would release the lock.
  if (this != &other) {
    release();
    handle_ = std::exchange(other.handle_, kNone);
  }
  return *this;
}

}  // namespace launcher
