// The asset tables the shell's tests are built with.
#pragma once

#include "shell/asset_table.hpp"

namespace launcher {
std::span<const EmbeddedAsset> fixture_page_assets();
}  // namespace launcher
