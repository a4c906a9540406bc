// The end records, entry names and entry places of a ZIP archive as stored, byte for byte, read
// before the ZIP library builds its view of them. The library hands names out as C strings with any
// NUL turned into a blank, so a NUL can only be seen here.
#pragma once

#include <cstdio>

#include "lib/result.hpp"

namespace updater {

// Fails as check_entry_count does when an end record in the archive's tail claims more than
// kMaxEntries entries, with "Update package contains more than one central directory" when the
// end records name two different directories (the ZIP library could then read another one than
// this check), and with "Update package contains an invalid path" when a name stored in the
// central directory (or a Unicode path recorded for it) holds a NUL character, and with "Update
// package contains entries that share data: {a} and {b}" when the stretches of the archive that
// two records name (an entry's own header, name, extra field and compressed data) overlap, {a}
// and {b} being their stored names, the one that starts first first. Meant to run
// before the ZIP library opens the archive, which holds a record for every entry claimed. An
// archive whose directory cannot be found passes, leaving the judgement to the ZIP library.
// Reads `archive` from wherever it is positioned.
launcher::Result<void> check_stored_directory(std::FILE* archive);

}  // namespace updater
