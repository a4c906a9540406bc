// The entry names of a ZIP archive as stored, byte for byte. The ZIP library hands names out as
// C strings with any NUL turned into a blank, so a NUL can only be seen here.
#pragma once

#include <cstdio>

namespace updater {

// True when a name stored in the archive's central directory (or a Unicode path recorded for
// it) holds a NUL character. An archive whose directory cannot be found answers false, leaving
// the judgement to the ZIP library. Reads `archive` from wherever it is positioned.
bool stored_name_holds_nul(std::FILE* archive);

}  // namespace updater
