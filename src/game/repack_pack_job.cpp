/*
 * Rebuilds one pack by copying the entries it is given, back to back, into a new file beside the
 * old one. The entries are sorted by old offset, copied through one buffered reader and writer,
 * and each is recorded with its new offset; flush, sync and close then complete the file. The old
 * pack and the index stay unchanged: the result carries the paths and relocations that the later
 * swap needs. Jobs for different packs share nothing but the progress counters.
 */
#include "game/repack_pack_job.hpp"

#include <algorithm>
#include <limits>

#include "game/binary_file.hpp"
#include "game/buffered_pack_io.hpp"
#include "game/data_index.hpp"
#include "game/saturating_add.hpp"
#include "progress/emit_progress.hpp"

namespace launcher {
namespace {

namespace fs = std::filesystem;

}  // namespace

fs::path repacked_pack_path(const fs::path& client_folder, std::uint8_t pack_number) {
  return client_folder / (pack_file_name(pack_number) + ".repacked");
}

// Like the rebuilt file, the backup lies in the pack's own folder, so the swap can be done with
// renames inside one folder.
fs::path repack_backup_path(const fs::path& client_folder, std::uint8_t pack_number) {
  return client_folder / (pack_file_name(pack_number) + ".repack.bak");
}

Result<RepackPackResult> repack_pack(const fs::path& client_folder, std::uint8_t pack_number,
                                     std::vector<RepackEntry> entries, RepackProgress& progress,
                                     FileOps& ops) {
  // Sorted input lets the reader move forward through the old pack. Entries of 50 bytes at 4000
  // and 100 bytes at 900 are copied as 900 then 4000, and get the new offsets 0 and 100. Entries
  // with equal offsets keep their given order and are each copied.
  std::stable_sort(entries.begin(), entries.end(),
                   [](const RepackEntry& a, const RepackEntry& b) { return a.offset < b.offset; });
  RepackPackResult result{pack_number,
                          client_folder / pack_file_name(pack_number),
                          repacked_pack_path(client_folder, pack_number),
                          repack_backup_path(client_folder, pack_number),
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
  // The removal's result can be ignored because this create is exclusive: a leftover that could
  // not be removed makes it fail here instead of being written into.
  BinaryFile repacked;
  if (auto error = BinaryFile::open(result.repacked_path, BinaryFile::Mode::create_new, repacked)) {
    return fail("Failed to create repacked file " + repacked_text + ": " + error.message());
  }
  BufferedReader reader(pack);
  BufferedWriter writer(repacked);

  std::uint64_t new_offset = 0;
  result.relocations.reserve(entries.size());
  for (const RepackEntry& entry : entries) {
    if (auto error = reader.seek(entry.offset)) {
      return fail("Failed to seek " + pack_text + " to offset " + std::to_string(entry.offset) +
                  ": " + error.message());
    }
    std::uint64_t copied = 0;
    if (auto error = reader.copy_to(writer, entry.size, copied)) {
      return fail("Failed to copy " + entry.name + " from " + pack_text +
                  " during repack: " + error.message());
    }
    // A copy may end without an error and still be short. Accepting it would place the next
    // entry's bytes where this one's tail belongs.
    if (copied < entry.size) {
      return fail("Failed to copy full " + entry.name + " from " + pack_text +
                  " during repack: expected " + std::to_string(entry.size) + " bytes, copied " +
                  std::to_string(copied) + " bytes.");
    }
    // Relocations hold 32-bit offsets, so the check must precede the narrowing cast. Only the
    // start is limited: an entry may begin at 4294967295, but one that would begin at 4294967296
    // fails.
    if (new_offset > std::numeric_limits<std::uint32_t>::max()) {
      return fail("Repacked offset for " + entry.name + " exceeds data.000 limit.");
    }
    result.relocations.emplace_back(entry.index, static_cast<std::uint32_t>(new_offset));

    // fetch_add returns the value before the addition, so parallel jobs each get a distinct
    // starting point. With 1000 bytes counted and 200 copied, this entry reports 1200.
    const std::uint64_t bytes_before = progress.bytes_copied.fetch_add(copied);
    const std::uint64_t records_before = progress.records_copied.fetch_add(1);
    emit_game_patch_progress_for_file(
        progress.app, "repacking", "Repacking " + entry.name, "", entry.name,
        GamePatchCounts{records_before, progress.record_count, copied, copied,
                        saturating_add(bytes_before, copied), progress.total_size});
    new_offset += copied;
  }
  // The old pack is only read from here on, and deleted once the rebuilt one is in place.
  // Freeing its cached pages now, while the jobs wait on their syncs, spares the final
  // deletions that work, which otherwise runs one pack after another.
  pack.drop_cached_pages();

  // The order matters: a sync before the flush would miss bytes still in the writer's buffer, and
  // the swap relies on the file being complete on disk.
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
