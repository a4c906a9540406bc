// Writing one verified patch file into the staging folder under its final name.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "lib/result.hpp"

namespace launcher {

// Writes `content` in one write to "{file_key}.tmp" in `stage_dir`, then renames it to
// `file_key`, replacing an earlier file of that name. A failed write may leave the partial
// temporary file; a failed rename leaves the complete one.
Result<void> write_staged_file(const std::filesystem::path& stage_dir, const std::string& file_key,
                               std::string_view content);

}  // namespace launcher
