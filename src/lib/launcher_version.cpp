/*
 * Hands out the build's version text as a view.
 */
#include "lib/launcher_version.hpp"

namespace launcher {

std::string_view launcher_version() { return LAUNCHER_VERSION; }

}  // namespace launcher
