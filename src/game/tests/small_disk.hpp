// A small tmpfs mounted for one test, so that a full disk is a real one: the file system itself
// answers "No space left on device". Needs the right to mount (root); tests skip without it.
#pragma once

#include <sys/mount.h>
#include <sys/statvfs.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include "game/test_temp_folder.hpp"
#include "game/tests/file_helpers.hpp"

namespace launcher::testing {

class SmallDisk {
 public:
  explicit SmallDisk(std::uint64_t bytes) {
    mounted_ = ::mount("tmpfs", mount_point_.path().c_str(), "tmpfs", 0,
                       ("size=" + std::to_string(bytes)).c_str()) == 0;
  }
  ~SmallDisk() {
    if (mounted_) ::umount2(mount_point_.path().c_str(), MNT_DETACH);
  }
  SmallDisk(const SmallDisk&) = delete;
  SmallDisk& operator=(const SmallDisk&) = delete;

  bool mounted() const { return mounted_; }
  const std::filesystem::path& path() const { return mount_point_.path(); }

  std::uint64_t free_bytes() const {
    struct statvfs info {};
    ::statvfs(path().c_str(), &info);
    return static_cast<std::uint64_t>(info.f_bavail) * info.f_frsize;
  }

  // Takes space with a filler file until `free` bytes are left.
  void leave_free(std::uint64_t free) {
    const std::filesystem::path filler = path() / "filler";
    std::filesystem::remove(filler);
    const std::uint64_t available = free_bytes();
    if (available > free) write_file(filler, std::string(available - free, 'f'));
  }

 private:
  TempFolder mount_point_;
  bool mounted_ = false;
};

}  // namespace launcher::testing
