// The folders an install attempt makes in the install folder, taken away again when it fails.
#pragma once

#include <filesystem>
#include <vector>

#include "lib/result.hpp"

namespace updater {

// Makes folders below `base` and, unless kept, removes again those it made, deepest first, each
// only while it is still a folder and empty: a folder that was there before, or that holds
// anything, stays. Whatever the attempt wrote into them must be gone by then.
class CreatedFolders {
 public:
  explicit CreatedFolders(std::filesystem::path base) : base_(std::move(base)) {}
  CreatedFolders(const CreatedFolders&) = delete;
  CreatedFolders& operator=(const CreatedFolders&) = delete;
  ~CreatedFolders();

  // Makes each missing folder on `relative` below the base. Fails with the system's text.
  launcher::Result<void> create(const std::filesystem::path& relative);

  // The attempt succeeded: the folders stay.
  void keep() { made_.clear(); }

 private:
  std::filesystem::path base_;
  std::vector<std::filesystem::path> made_;  // each after the folder that holds it
};

}  // namespace updater
