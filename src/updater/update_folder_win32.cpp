#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cerrno>
#include <cstdio>
#include <system_error>

#include "updater/update_folder.hpp"

namespace launcher {

namespace fs = std::filesystem;

// The temporary folder of a Windows account is the account's own.
std::optional<fs::path> update_folder_path(std::string_view) {
  std::error_code error;
  const fs::path temp = fs::temp_directory_path(error);
  if (error) return std::nullopt;
  return temp / kUpdateFolderName;
}

Result<fs::path> private_update_folder(std::string_view identifier) {
  auto folder = update_folder_path(identifier);
  if (!folder) return fail("no temporary folder for the user");
  std::error_code error;
  fs::create_directories(*folder, error);
  if (error) return fail(error.message());
  return *folder;
}

// No owner is compared: the updater runs elevated, so what it leaves belongs to the
// administrators; the account's temporary folder is the account's own.
void remove_own_file_or_link(const fs::path& name) {
  std::error_code error;
  const fs::file_type type = fs::symlink_status(name, error).type();
  if (type == fs::file_type::regular || type == fs::file_type::symlink) fs::remove(name, error);
}

namespace {

// The C runtime's number for the few failures a new file in the user's own folder can meet.
int errno_of(DWORD code) {
  switch (code) {
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
      return EEXIST;
    case ERROR_PATH_NOT_FOUND:
      return ENOENT;
    case ERROR_DISK_FULL:
      return ENOSPC;
    default:
      return EACCES;
  }
}

}  // namespace

// Deleting a link or a hard link removes that name only; CREATE_NEW then never opens, and so
// never truncates, a file that another name still holds.
std::FILE* create_package_file(const fs::path& file) {
  if (!DeleteFileW(file.c_str()) && GetLastError() != ERROR_FILE_NOT_FOUND) {
    errno = errno_of(GetLastError());
    return nullptr;
  }
  HANDLE handle = CreateFileW(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    errno = errno_of(GetLastError());
    return nullptr;
  }
  const int descriptor = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_WRONLY | _O_BINARY);
  if (descriptor < 0) {
    CloseHandle(handle);
    return nullptr;
  }
  std::FILE* stream = _fdopen(descriptor, "wb");
  if (stream == nullptr) {
    const int saved = errno;
    _close(descriptor);
    errno = saved;
  }
  return stream;
}

}  // namespace launcher
