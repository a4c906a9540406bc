// Writing staged patch files into a client's archive: verify everything, append the files to
// their packs, then swap in the new index and local patch record, under an undo record.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "game/file_ops.hpp"
#include "game/local_patch_manifest.hpp"
#include "game/staged_patch_stream.hpp"
#include "lib/app_handle.hpp"
#include "lib/result.hpp"
#include "models/launcher_patch_file.hpp"

namespace launcher {

// One verified patch file waiting for its pack. Its content stays in the staging folder and is
// streamed into the pack, so a patch holds no file whole in memory.
struct StagedPatchFile {
  std::string file_key;
  StagedContent content;
  std::size_t entry_index = 0;
};

// Applies `files` (the patch list's files, in list order), staged under `game_patch_stage_dir`
// of `client_folder` and `target_version`, and moves the folder's record to `target_version`.
// `current` is the record the caller read for `client_key`. `app` may be null (no events).
// Runs on the caller's thread with blocking file access; the caller holds the folder's lock.
// A failure puts the folder back as it was (patch_undo.hpp); so does the next command that
// opens the folder after the apply was killed. Once the level is reached, the staging folders
// of `client_folder` are removed.
Result<void> apply_patch_files_from_list(const std::filesystem::path& client_folder,
                                         const std::string& client_key,
                                         const LocalPatchManifest& current,
                                         std::uint32_t target_version,
                                         const std::vector<LauncherPatchFile>& files,
                                         AppHandle* app, FileOps& ops = real_file_ops());

// The same, reading the staged files from `stage_dir`.
Result<void> apply_staged_patch_files(
    const std::filesystem::path& client_folder, const std::filesystem::path& stage_dir,
    const std::string& client_key, const LocalPatchManifest& current, std::uint32_t target_version,
    const std::vector<LauncherPatchFile>& files, AppHandle* app, FileOps& ops = real_file_ops());

}  // namespace launcher
