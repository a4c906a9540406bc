/*
 * Turns the folder and version key texts into a ClientFolderChoice, using the directory of the
 * running launcher when the folder text is blank.
 */
#include "game/client_folder.hpp"

#include "lib/unicode_trim.hpp"
#include "platform/executable_path.hpp"

namespace launcher {

Result<ClientFolderChoice> resolve_client_folder(const std::string& client_folder,
                                                 const std::string& client_version_key) {
  auto executable = current_executable_path();
  if (!executable) return std::move(executable).take_error();
  // Without a directory part, parent_path() would be empty and the fallback below would name no
  // folder.
  if (!executable->has_parent_path()) return fail("Unable to determine launcher directory.");

  std::string_view folder = trim_unicode_whitespace(client_folder);
  if (folder.empty()) return ClientFolderChoice{executable->parent_path(), ""};
  return ClientFolderChoice{std::filesystem::path(folder),
                            std::string(trim_unicode_whitespace(client_version_key))};
}

}  // namespace launcher
