// Reading a staged patch file in fixed chunks, so that a patch never holds a whole file in
// memory: once to verify it before any pack is touched, and once more to write it into its
// pack, verified again on the way (the staged copy could have changed in between), so that
// what goes into the pack is checked before the apply makes it part of the client.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "game/binary_file.hpp"
#include "lib/result.hpp"
#include "models/launcher_patch_file.hpp"

namespace launcher {

// The staged copy of one patch file and what its content must be.
struct StagedContent {
  std::filesystem::path path;
  std::string original_path;
  std::uint64_t size = 0;
  std::string sha256;     // as listed
  bool encipher = false;  // the content goes into the pack enciphered
};

// `text` with A to Z lower-cased.
std::string ascii_lower(std::string_view text);

// The staged content of `file` in `stage_dir`, after checking its length and digest.
Result<StagedContent> verify_staged_content(const std::filesystem::path& stage_dir,
                                            const LauncherPatchFile& file);

// Writes the content at the pack's current position, never more than its listed size. A read
// failure, or a staged copy that changed since its check (its digest no longer matches, or it
// grew), is reported after the bytes were written; the caller then undoes the pack's growth.
Result<void> write_staged_content(const StagedContent& content, BinaryFile& pack,
                                  const std::filesystem::path& pack_path);

}  // namespace launcher
