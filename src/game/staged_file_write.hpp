// Writing one patch file into the staging folder while it is decoded, under a temporary name
// that takes the final name once the content has been verified.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "game/binary_file.hpp"
#include "lib/result.hpp"

namespace launcher {

// "{file_key}.tmp" in the staging folder, created new for this file: a leftover of an earlier
// run under that name is removed first, and the file is created exclusively, never through a
// link. An unfinished file is removed when the writer goes, so a failed download leaves
// nothing under either name. Used by one thread at a time.
class StagedFileWriter {
 public:
  // Failure: "Failed to write staged patch file {path}: {cause}".
  static Result<StagedFileWriter> create(const std::filesystem::path& stage_dir,
                                         const std::string& file_key);

  StagedFileWriter(StagedFileWriter&& other) noexcept;
  StagedFileWriter& operator=(StagedFileWriter&&) = delete;
  ~StagedFileWriter();

  // Appends `bytes`. Failure: "Failed to write staged patch file {path}: {cause}".
  Result<void> write(std::string_view bytes);
  // Closes the file and renames it to `file_key`, replacing an earlier file of that name.
  // Failure: "Failed to finalize staged patch file {path}: {cause}" (the final path).
  Result<void> finish();

 private:
  StagedFileWriter(std::filesystem::path temp, std::filesystem::path final_path, BinaryFile file);
  Error write_failure(const std::error_code& error) const;

  std::filesystem::path temp_;
  std::filesystem::path final_;
  BinaryFile file_;
  bool finished_ = false;
};

}  // namespace launcher
