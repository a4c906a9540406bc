// What every command that opens a client's archive does first, before it reads the index or
// the local patch record: brings back to one whole client whatever a patch apply or a repack
// that was cut short (killed, power cut) left in the folder.
#pragma once

#include <filesystem>

#include "game/file_ops.hpp"
#include "lib/result.hpp"

namespace launcher {

// Undoes a cut-short apply, finishes or undoes a cut-short repack, and then removes the
// temporaries and backups that no undo record or journal needs any more. The caller keeps
// every job out of the folder meanwhile (client_folder_lock.hpp).
Result<void> settle_client_folder(const std::filesystem::path& client_folder,
                                  FileOps& ops = real_file_ops());

// Whether settle_client_folder would find anything to act on. Reads only: a caller that finds
// nothing may go on without the lock as long as it writes nothing.
bool client_folder_needs_settling(const std::filesystem::path& client_folder);

}  // namespace launcher
