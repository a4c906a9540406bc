/*
 * Copies go to a temporary sibling of the destination through OutputFile, and a later rename swaps
 * each into place. write_beside returns the temporary path, PendingCopies takes it over through
 * add, and commit flushes the whole batch before its first rename. Until that rename succeeds the
 * temporary file has to be deleted by whoever holds it: write_beside when writing fails,
 * move_into_place when renaming fails, the destructor for the rest.
 */
#include "updater/install_file.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

#include "updater/disk_flush.hpp"
#include "updater/system.hpp"
#include "updater/updater_files.hpp"

namespace updater {
namespace {

namespace fs = std::filesystem;
using launcher::fail;
using launcher::Result;
using launcher::with_prefix;

Result<void> copy_content(const fs::path& source, OutputFile& output) {
  std::ifstream input(source, std::ios::binary);
  if (!input) return errno_failure(errno);
  std::array<char, 64 * 1024> buffer;
  while (input) {
    input.read(buffer.data(), buffer.size());
    // A short last read sets eofbit and failbit but not badbit, so its bytes are still written:
    // 100 KiB takes reads of 65536 and 36864 bytes.
    if (input.bad()) return errno_failure(errno);
    LAUNCHER_TRY(output.write(buffer.data(), static_cast<std::size_t>(input.gcount())));
  }
  return {};
}

Result<void> write_copy(const fs::path& source, const fs::path& temp, std::uint32_t unix_mode) {
  auto output = OutputFile::create_new(temp);
  LAUNCHER_TRY(output);
  LAUNCHER_TRY(copy_content(source, *output));
  LAUNCHER_TRY(output->set_mode(unix_mode));
  // An error reported by close counts as a failed copy, so write_beside deletes the file.
  return output->close();
}

}  // namespace

Result<fs::path> write_beside(const fs::path& source, const fs::path& destination,
                              std::uint32_t unix_mode) {
  // The process id keeps concurrent runs apart, but a second copy for the same destination in this
  // process would delete the first one's file.
  const fs::path temp =
      destination.parent_path() /
      path_from_text(path_text(destination.filename()) + std::string(kSuccessorSuffix) +
                     std::to_string(current_process_id()));
  std::error_code ignored;
  fs::remove(temp, ignored);  // left by an earlier run that ended half-way
  auto written = write_copy(source, temp, unix_mode);
  if (!written) {
    fs::remove(temp, ignored);
    return std::move(written).take_error();
  }
  return temp;
}

Result<void> move_into_place(const fs::path& temp, const fs::path& destination) {
  std::error_code error;
  fs::rename(temp, destination, error);
  if (!error) return {};
  std::error_code ignored;
  fs::remove(temp, ignored);
  return fail(error.message(), error);
}

PendingCopies::~PendingCopies() {
  std::error_code ignored;
  // Entries below renamed_ have no temporary file any more. After a failed rename the entry at
  // renamed_ has none either, and removing it again does nothing.
  for (std::size_t i = renamed_; i < copies_.size(); ++i) fs::remove(copies_[i].temp, ignored);
}

void PendingCopies::add(fs::path temp, fs::path destination, std::string failure, bool last) {
  copies_.push_back({std::move(temp), std::move(destination), std::move(failure), last});
}

Result<void> PendingCopies::commit(const fs::path& install_folder) {
  std::vector<fs::path> temps;
  temps.reserve(copies_.size());
  for (const Copy& copy : copies_) temps.push_back(copy.temp);
  auto flushed = flush_to_disk(temps, install_folder);
  if (!flushed) {
    return with_prefix("Failed to copy update files into " + path_text(install_folder) + ": ",
                       std::move(flushed).take_error());
  }
  // Reordering is allowed only before the first rename, since renamed_ splits the list by index.
  // Added as A, B (last), C, the order becomes A, C, B.
  if (renamed_ == 0) {
    std::stable_partition(copies_.begin(), copies_.end(),
                          [](const Copy& copy) { return !copy.last; });
  }
  for (; renamed_ < copies_.size(); ++renamed_) {
    const Copy& copy = copies_[renamed_];
    auto moved = move_into_place(copy.temp, copy.destination);
    if (!moved) return with_prefix(copy.failure, std::move(moved).take_error());
  }
  return {};
}

}  // namespace updater
