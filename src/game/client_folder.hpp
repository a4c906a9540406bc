// The prelude of every game command: which folder and client version key the page means.
#pragma once

#include <filesystem>
#include <string>

#include "lib/result.hpp"

namespace launcher {

struct ClientFolderChoice {
  std::filesystem::path folder;
  std::string version_key;  // may be empty
};

// An empty (or blank) `client_folder` means the launcher's own folder with the empty version
// key, whatever `client_version_key` holds; otherwise both texts are trimmed. The launcher's
// executable path is looked up on every call and its failure ends the command.
Result<ClientFolderChoice> resolve_client_folder(const std::string& client_folder,
                                                 const std::string& client_version_key);

}  // namespace launcher
