// Downloading the files of a patch list into the staging folder: each file is fetched and
// decompressed into a temporary file as it arrives, checked against its compressed size and
// digest and its decompressed size and digest, and only then given its `fileKey` as name. The
// client folder is never touched here.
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
// target_version), after removing what earlier downloads for `client_folder` staged; the first
// failure ends the download and earlier files stay staged.
// Emits "downloading"/"downloaded" progress through `app` (null: no events). A body that goes
// past its listed compressed size, or content past its listed size, ends the file's transfer
// at once. Runs on the calling thread plus a decoding thread per file and, for a file listed at
// a MiB of content or more, a staging thread; the memory it holds is bounded (a few MiB each of
// queued body and queued content, one output chunk and the decompressor's window), never sized by
// what the list claims.
Result<void> download_patch_files_from_list(const LauncherState& state,
                                            const std::filesystem::path& client_folder,
                                            const std::vector<LauncherPatchFile>& files,
                                            std::uint32_t target_version, AppHandle* app);

}  // namespace launcher
