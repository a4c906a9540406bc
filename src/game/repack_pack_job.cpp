#include "game/repack_pack_job.hpp"

#include <algorithm>
#include <array>
#include <limits>

#include "game/binary_file.hpp"
#include "game/data_index.hpp"
#include "game/saturating_add.hpp"
#include "progress/emit_progress.hpp"

namespace launcher {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t kBufferSize = 8192;

// Collects writes into one 8192-byte buffer before they reach the file.
class BufferedWriter {
 public:
  explicit BufferedWriter(BinaryFile& file) : file_(file) {}

  std::error_code write(const char* bytes, std::size_t size) {
    while (size > 0) {
      const std::size_t take = std::min(size, buffer_.size() - used_);
      std::copy_n(bytes, take, buffer_.data() + used_);
      used_ += take;
      bytes += take;
      size -= take;
      if (used_ == buffer_.size()) {
        if (auto error = flush()) return error;
      }
    }
    return {};
  }

  std::error_code flush() {
    if (used_ == 0) return {};
    auto error = file_.write(buffer_.data(), used_);
    used_ = 0;
    return error;
  }

 private:
  BinaryFile& file_;
  std::array<char, kBufferSize> buffer_{};
  std::size_t used_ = 0;
};

// Copies up to `size` bytes from the pack's current position; `copied` tells how many came.
std::error_code copy_entry(BinaryFile& pack, BufferedWriter& out, std::uint32_t size,
                           std::uint64_t& copied) {
  std::array<char, kBufferSize> chunk;
  copied = 0;
  while (copied < size) {
    const std::size_t want = std::min<std::uint64_t>(chunk.size(), size - copied);
    std::size_t got = 0;
    if (auto error = pack.read(chunk.data(), want, got)) return error;
    if (got == 0) break;
    if (auto error = out.write(chunk.data(), got)) return error;
    copied += got;
  }
  return {};
}

}  // namespace

Result<RepackPackResult> repack_pack(const fs::path& client_folder, std::uint8_t pack_number,
                                     std::vector<RepackEntry> entries, RepackProgress& progress,
                                     FileOps& ops) {
  std::stable_sort(entries.begin(), entries.end(),
                   [](const RepackEntry& a, const RepackEntry& b) { return a.offset < b.offset; });
  const std::string name = pack_file_name(pack_number);
  RepackPackResult result{client_folder / name,
                          client_folder / (name + ".repacked"),
                          client_folder / (name + ".repack.bak"),
                          {},
                          0};
  const std::string pack_text = result.pack_path.string();
  const std::string repacked_text = result.repacked_path.string();
  // A leftover of a job that died goes first (the caller holds the folder's lock); the rebuilt
  // file is then created by this job alone.
  (void)ops.remove(result.repacked_path);

  BinaryFile pack;
  if (auto error = BinaryFile::open(result.pack_path, BinaryFile::Mode::read, pack)) {
    return fail("Failed to open " + pack_text + " for repack: " + error.message());
  }
  BinaryFile repacked;
  if (auto error = BinaryFile::open(result.repacked_path, BinaryFile::Mode::create_new, repacked)) {
    return fail("Failed to create repacked file " + repacked_text + ": " + error.message());
  }
  BufferedWriter writer(repacked);

  std::uint64_t new_offset = 0;
  result.relocations.reserve(entries.size());
  for (const RepackEntry& entry : entries) {
    if (auto error = pack.seek(entry.offset)) {
      return fail("Failed to seek " + pack_text + " to offset " + std::to_string(entry.offset) +
                  ": " + error.message());
    }
    std::uint64_t copied = 0;
    if (auto error = copy_entry(pack, writer, entry.size, copied)) {
      return fail("Failed to copy " + entry.name + " from " + pack_text +
                  " during repack: " + error.message());
    }
    if (copied < entry.size) {
      return fail("Failed to copy full " + entry.name + " from " + pack_text +
                  " during repack: expected " + std::to_string(entry.size) + " bytes, copied " +
                  std::to_string(copied) + " bytes.");
    }
    if (new_offset > std::numeric_limits<std::uint32_t>::max()) {
      return fail("Repacked offset for " + entry.name + " exceeds data.000 limit.");
    }
    result.relocations.emplace_back(entry.index, static_cast<std::uint32_t>(new_offset));

    const std::uint64_t bytes_before = progress.bytes_copied.fetch_add(copied);
    const std::uint64_t records_before = progress.records_copied.fetch_add(1);
    emit_game_patch_progress_for_file(
        progress.app, "repacking", "Repacking " + entry.name, "", entry.name,
        GamePatchCounts{records_before, progress.record_count, copied, copied,
                        saturating_add(bytes_before, copied), progress.total_size});
    new_offset += copied;
  }

  if (auto error = writer.flush()) {
    return fail("Failed to flush " + repacked_text + ": " + error.message());
  }
  if (auto error = repacked.sync()) {
    return fail("Failed to sync " + repacked_text + ": " + error.message());
  }
  if (auto error = repacked.close()) {
    return fail("Failed to finalize " + repacked_text + ": " + error.message());
  }
  result.bytes_written = new_offset;
  return result;
}

}  // namespace launcher
