// A small ext4 file system in an image file, loop-mounted: what a power cut leaves of a job's
// work is a copy of the image taken while the job is stopped, mounted again (which replays the
// file system's journal, as the next start of the machine would).
#pragma once

#include <filesystem>
#include <optional>

#include "lib/result.hpp"

namespace crash_safety {

// Creates `image` holding an empty ext4 file system. Fails when the tools are missing.
launcher::Result<void> make_ext4_image(const std::filesystem::path& image);

// Copies an image, as the device holds it now, to `copy`.
launcher::Result<void> copy_image(const std::filesystem::path& image,
                                  const std::filesystem::path& copy);

// An image mounted on a folder until unmount() or the end of the object.
class LoopMount {
 public:
  // Mounts `image` on `folder`. Journal commits wait for the syncs the job does itself, and
  // ext4's own flush on a rename over a file is off, so that only what the job made durable
  // reaches the device before the image is copied.
  static launcher::Result<LoopMount> mount(const std::filesystem::path& image,
                                           const std::filesystem::path& folder);
  LoopMount(LoopMount&& other) noexcept : folder_(std::move(other.folder_)) {
    other.folder_.reset();
  }
  LoopMount& operator=(LoopMount&&) = delete;
  LoopMount(const LoopMount&) = delete;
  LoopMount& operator=(const LoopMount&) = delete;
  ~LoopMount() { (void)unmount(); }

  launcher::Result<void> unmount();

 private:
  explicit LoopMount(std::filesystem::path folder) : folder_(std::move(folder)) {}
  std::optional<std::filesystem::path> folder_;
};

}  // namespace crash_safety
