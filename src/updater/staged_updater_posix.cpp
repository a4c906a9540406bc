/*
 * Judges a staged updater by one lstat of the name itself, checking its kind before its owner.
 */
#include <sys/stat.h>
#include <unistd.h>

#include "updater/staged_updater.hpp"

namespace launcher {

StagedUpdater inspect_staged_updater(const std::filesystem::path& staged) {
  struct stat info {};
  // Any lstat failure counts as missing, not just an absent file.
  if (::lstat(staged.c_str(), &info) != 0) return StagedUpdater::missing;
  if (!S_ISREG(info.st_mode)) return StagedUpdater::not_a_regular_file;
  if (info.st_uid != ::geteuid()) return StagedUpdater::not_own;
  return StagedUpdater::complete;
}

}  // namespace launcher
