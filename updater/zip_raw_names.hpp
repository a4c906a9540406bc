// The entry names of a ZIP archive as stored, byte for byte. The ZIP library hands names out as
// C strings with any NUL turned into a blank, so a NUL can only be seen here.
#pragma once

#include <cstdio>

#include "lib/result.hpp"

namespace updater {

// Fails with "Update package contains an invalid path" when a name stored in the archive's
// central directory (or a Unicode path recorded for it) holds a NUL character, and with "Update
// package contains more than one central directory" when the end records in the archive's tail
// name two different directories: the ZIP library could then read another one than this check.
// An archive whose directory cannot be found passes, leaving the judgement to the ZIP library.
// Reads `archive` from wherever it is positioned.
launcher::Result<void> check_stored_names(std::FILE* archive);

}  // namespace updater
