// Putting one file of the package into the install folder so that the file it replaces stays
// whole until its successor is complete: the successor is written beside it under a temporary
// name, put on the disk (flush_to_disk, once for all the files of an install), then renamed over it
// in one step.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "lib/result.hpp"

namespace updater {

// Writes a copy of `source`, with the access bits `unix_mode`, into the folder of
// `destination` under a temporary name and answers that name; the copy is on the disk once
// flush_to_disk has run for that folder.
// Leaves nothing behind when it fails with the system's text (e.g. "No space left on device").
launcher::Result<std::filesystem::path> write_beside(const std::filesystem::path& source,
                                                     const std::filesystem::path& destination,
                                                     std::uint32_t unix_mode);

// Renames `temp` over `destination` in one step. Fails with the system's text, having removed
// `temp`.
launcher::Result<void> move_into_place(const std::filesystem::path& temp,
                                       const std::filesystem::path& destination);

// Successors written beside the files they replace (write_beside), renamed over them only once
// every one is written and on the disk: a failure before that replaces nothing, and one flush
// serves them all. Whatever was not renamed is removed when this ends.
class PendingCopies {
 public:
  PendingCopies() = default;
  PendingCopies(const PendingCopies&) = delete;
  PendingCopies& operator=(const PendingCopies&) = delete;
  ~PendingCopies();

  // `failure` prefixes the text of a failed rename. A copy added as `last` is renamed after
  // all others: the launcher's own file, whose new version must never stand beside old files.
  void add(std::filesystem::path temp, std::filesystem::path destination, std::string failure,
           bool last = false);

  // Puts every successor on the disk of `install_folder` ("Failed to copy update files into
  // {install_folder}: {e}"), then renames each over its destination in the order added, those
  // added as `last` after the others, stopping at the first failure ("{failure}{e}"). Each
  // failure keeps the system's cause.
  launcher::Result<void> commit(const std::filesystem::path& install_folder);

 private:
  struct Copy {
    std::filesystem::path temp;
    std::filesystem::path destination;
    std::string failure;
    bool last = false;
  };
  std::vector<Copy> copies_;
  std::size_t renamed_ = 0;
};

}  // namespace updater
