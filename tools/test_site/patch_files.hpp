// Patch files of the test site: every file of the data folder's "patch-files" folder is
// compressed with zstd when the site is built and served at "/patch-files/<name>" as stored
// (no transfer encoding). Tests describe a file in a patch list with the same bytes.
#pragma once

#include <string>
#include <string_view>

namespace launcher::test_site {

inline constexpr std::string_view kPatchFilesFolder = "patch-files";
inline constexpr std::string_view kPatchFilesPath = "/patch-files/";

// The bytes the site serves for a patch file of this content (one zstd frame, level 3).
std::string compress_patch_file(std::string_view content);

}  // namespace launcher::test_site
