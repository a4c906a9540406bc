// One launcher update at a time per install folder, across processes and accounts: a lock on a
// file in the install folder, taken by the launcher before its download and passed on to the
// updater it starts (and by the updater to its finalizing copy), so that no other launcher can
// take it in between. A lock passed on is held until every process holding it has let go of it
// or ended. The lock file itself stays in the install folder.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "lib/result.hpp"
#include "platform/process_start.hpp"

namespace launcher {

inline constexpr std::string_view kInstallLockName = "update.lock";
// The variable that tells a started updater which of its handles is the lock.
inline constexpr std::string_view kInstallLockVariable = "GREYHOLLOWS_UPDATE_LOCK";

// What a launcher answers, and an updater ends with, while another install holds the lock.
std::string install_lock_busy_text(const std::filesystem::path& install_folder);

class InstallLock {
 public:
  InstallLock() = default;  // holds nothing
  ~InstallLock() { release(); }
  InstallLock(InstallLock&& other) noexcept;
  InstallLock& operator=(InstallLock&& other) noexcept;
  InstallLock(const InstallLock&) = delete;
  InstallLock& operator=(const InstallLock&) = delete;

  // Takes the lock of `install_folder` without waiting, making its file when missing and never
  // opening it through a link. Nothing when another process holds it; fails with "Failed to lock
  // {file} for the launcher update: {the system's text}" or, for anything but a plain file at
  // that name, "...: it is not a plain file".
  static Result<std::optional<InstallLock>> take(const std::filesystem::path& install_folder);

  // The lock that the process which started this one passed on (kInstallLockVariable), once it
  // is found to be the lock file of `install_folder`, held by that handle. The variable is
  // removed whatever it named, so that no process started later meets it. Nothing when no lock
  // was passed on or it is not that one; the handle is then left alone.
  static std::optional<InstallLock> passed_on(const std::filesystem::path& install_folder);

  bool held() const { return handle_ != kNone; }
  // Lets go of the lock in this process (processes it was passed on to keep holding it).
  void release();
  // How start_process passes the lock on to a process it starts.
  PassedHandle to_pass_on() const { return {handle_, std::string(kInstallLockVariable)}; }

 private:
  static constexpr std::intptr_t kNone = -1;
  explicit InstallLock(std::intptr_t handle) : handle_(handle) {}
  std::intptr_t handle_ = kNone;
};

}  // namespace launcher
