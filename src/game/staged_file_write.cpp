/*
 * Stages a file in two phases: bytes go to a temporary name, and finish() closes the file and
 * renames it to the final one. Until that rename succeeds, the destructor owns the cleanup and
 * deletes the temporary file, whichever step failed.
 */
#include "game/staged_file_write.hpp"

#include <system_error>
#include <utility>

namespace launcher {

namespace fs = std::filesystem;

Result<StagedFileWriter> StagedFileWriter::create(const fs::path& stage_dir,
                                                  const std::string& file_key) {
  fs::path temp = stage_dir / (file_key + ".tmp");
  // The staging folder is the user's own, so a file under the name is a leftover of ours.
  std::error_code error;
  // Removing a missing file sets no error, and a link is removed itself, not its target. Any real
  // error skips the open and is reported below.
  fs::remove(temp, error);
  BinaryFile file;
  if (!error) error = BinaryFile::open(temp, BinaryFile::Mode::create_new, file);
  if (error) {
    return fail("Failed to write staged patch file " + temp.string() + ": " + error.message());
  }
  return StagedFileWriter(std::move(temp), stage_dir / file_key, std::move(file));
}

StagedFileWriter::StagedFileWriter(fs::path temp, fs::path final_path, BinaryFile file)
    : temp_(std::move(temp)), final_(std::move(final_path)), file_(std::move(file)) {}

// The source is marked finished so that its destructor does not delete the temporary file the new
// writer now owns.
StagedFileWriter::StagedFileWriter(StagedFileWriter&& other) noexcept
    : temp_(std::move(other.temp_)),
      final_(std::move(other.final_)),
      file_(std::move(other.file_)),
      finished_(std::exchange(other.finished_, true)) {}

StagedFileWriter::~StagedFileWriter() {
  if (finished_) return;
  (void)file_.close();
  std::error_code ignored;
  fs::remove(temp_, ignored);
}

Error StagedFileWriter::write_failure(const std::error_code& error) const {
  return fail("Failed to write staged patch file " + temp_.string() + ": " + error.message());
}

Result<void> StagedFileWriter::write(std::string_view bytes) {
  if (auto error = file_.write(bytes.data(), bytes.size())) return write_failure(error);
  return {};
}

Result<void> StagedFileWriter::finish() {
  if (auto error = file_.close()) return write_failure(error);
  std::error_code error;
  fs::rename(temp_, final_, error);
  if (error) {
    return fail("Failed to finalize staged patch file " + final_.string() + ": " + error.message());
  }
  // Set only after the rename, so a failed finish() still leaves the temporary file to the
  // destructor.
  finished_ = true;
  return {};
}

}  // namespace launcher
