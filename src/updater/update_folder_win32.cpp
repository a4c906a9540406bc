#include <cstdio>
#include <system_error>

#include "updater/update_folder.hpp"

namespace launcher {

namespace fs = std::filesystem;

// The temporary folder of a Windows account is the account's own.
Result<fs::path> private_update_folder(std::string_view) {
  std::error_code error;
  const fs::path folder = fs::temp_directory_path(error) / kUpdateFolderName;
  if (error) return fail(error.message());
  fs::create_directories(folder, error);
  if (error) return fail(error.message());
  return folder;
}

std::FILE* create_package_file(const fs::path& file) { return _wfopen(file.c_str(), L"wb"); }

}  // namespace launcher
