// The seam for the file operations of the patch and repack swaps that can fail mid-way.
// One real implementation; tests wrap it to fail a chosen call.
#pragma once

#include <filesystem>
#include <system_error>

namespace launcher {

class FileOps {
 public:
  virtual ~FileOps() = default;
  // Renames `from` to `to`, replacing an existing file at `to` in one step.
  virtual std::error_code rename(const std::filesystem::path& from,
                                 const std::filesystem::path& to) = 0;
  // Removes a file; a missing file is no error.
  virtual std::error_code remove(const std::filesystem::path& path) = 0;
  // Copies content and attributes, replacing an existing file at `to`.
  virtual std::error_code copy_file(const std::filesystem::path& from,
                                    const std::filesystem::path& to) = 0;
  // Makes `link` a second name of the existing file `target`.
  virtual std::error_code create_hard_link(const std::filesystem::path& target,
                                           const std::filesystem::path& link) = 0;
};

// The operating system's file operations. Shared, stateless, usable from any thread.
FileOps& real_file_ops();

}  // namespace launcher
