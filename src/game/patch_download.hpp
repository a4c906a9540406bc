// Downloading the files of a patch list into the staging folder: each file is fetched,
// checked against its compressed size and digest, decompressed, checked again and only then
// written under its `fileKey`. The client folder is never touched here.
#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

#include "lib/app_handle.hpp"
#include "lib/result.hpp"
#include "models/launcher_patch_file.hpp"
#include "state/launcher_state.hpp"

namespace launcher {

// Stages every file of `files` in list order under game_patch_stage_dir(client_folder,
// target_version); the first failure ends the download and earlier files stay staged.
// Emits "downloading"/"downloaded" progress through `app` (null: no events). Runs on the
// calling thread; holds at most one file's compressed and decompressed content at a time.
Result<void> download_patch_files_from_list(const LauncherState& state,
                                            const std::filesystem::path& client_folder,
                                            const std::vector<LauncherPatchFile>& files,
                                            std::uint32_t target_version, AppHandle* app);

}  // namespace launcher
