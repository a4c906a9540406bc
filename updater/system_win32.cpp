#include <windows.h>
// aclapi.h and shellapi.h need windows.h first.
#include <aclapi.h>
#include <io.h>
#include <share.h>
#include <shellapi.h>

#include <cerrno>
#include <cstdio>
#include <system_error>
#include <vector>

#include "platform/wide_text_win32.hpp"
#include "updater/system.hpp"

namespace updater {
namespace {

launcher::Error last_error() {
  const std::error_code cause(static_cast<int>(GetLastError()), std::system_category());
  return launcher::fail(cause.message(), cause);
}

HANDLE as_handle(std::intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }

}  // namespace

std::vector<std::string> command_line(int, char**) {
  // The narrow argv of a Windows program is in the ANSI code page; read the Unicode line instead.
  std::vector<std::string> args;
  int count = 0;
  LPWSTR* wide_args = CommandLineToArgvW(GetCommandLineW(), &count);
  if (wide_args == nullptr) return args;
  for (int i = 0; i < count; ++i) args.push_back(launcher::narrow_to_utf8(wide_args[i]));
  LocalFree(wide_args);
  return args;
}

std::string path_text(const std::filesystem::path& path) {
  return launcher::narrow_to_utf8(path.wstring());
}

std::filesystem::path path_from_text(const std::string& text) { return launcher::widen_utf8(text); }

// The temporary folder of a Windows account is the account's own: a left-over folder of the
// same name is replaced.
Result<std::filesystem::path> create_private_folder(const std::filesystem::path& parent,
                                                    std::string_view name) {
  const std::filesystem::path folder = parent / path_from_text(std::string(name));
  std::error_code error;
  std::filesystem::remove_all(folder, error);
  if (!error) std::filesystem::create_directories(folder, error);
  if (error) return launcher::fail(error.message());
  return folder;
}

Result<std::uint64_t> disk_of(const std::filesystem::path& folder) {
  // A folder opens only for backup semantics; no access is asked for, only its information.
  HANDLE handle =
      CreateFileW(folder.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                  nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return last_error();
  BY_HANDLE_FILE_INFORMATION info{};
  if (GetFileInformationByHandle(handle, &info) == 0) {
    launcher::Error error = last_error();
    CloseHandle(handle);
    return error;
  }
  CloseHandle(handle);
  return std::uint64_t{info.dwVolumeSerialNumber};
}

namespace {

// The token's user or the owner it gives what it creates (for an elevated process the
// Administrators group) is `owner`.
bool is_own_sid(PSID owner) {
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return false;
  bool own = false;
  for (TOKEN_INFORMATION_CLASS kind : {TokenUser, TokenOwner}) {
    DWORD size = 0;
    GetTokenInformation(token, kind, nullptr, 0, &size);
    std::vector<unsigned char> buffer(size);
    if (size == 0 || !GetTokenInformation(token, kind, buffer.data(), size, &size)) continue;
    const PSID sid = kind == TokenUser ? reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid
                                       : reinterpret_cast<TOKEN_OWNER*>(buffer.data())->Owner;
    own = own || EqualSid(sid, owner);
  }
  CloseHandle(token);
  return own;
}

}  // namespace

bool is_own(const std::filesystem::path& path, std::filesystem::file_type type) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
    return false;
  }
  const bool folder = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  if (folder != (type == std::filesystem::file_type::directory)) return false;
  if (!folder && type != std::filesystem::file_type::regular) return false;
  PSID owner = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (GetNamedSecurityInfoW(path.c_str(), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner,
                            nullptr, nullptr, nullptr, &descriptor) != ERROR_SUCCESS) {
    return false;
  }
  const bool own = is_own_sid(owner);
  LocalFree(descriptor);
  return own;
}

// An NTFS volume's usual cluster; small files take less, kept inside the file table.
std::uint64_t allocation_unit(const std::filesystem::path&) { return 4096; }

// NTFS keeps no fixed number of files.
std::optional<std::uint64_t> free_inodes(const std::filesystem::path&) { return std::nullopt; }

PathLimits path_limits(const std::filesystem::path& folder) {
  // Without a long-path manifest the file functions take paths shorter than MAX_PATH, and
  // CreateDirectory leaves room for an 8.3 name (12 characters) below the new folder.
  constexpr std::size_t kFolderRoom = 12;
  PathLimits limits{MAX_PATH - 1, MAX_PATH - 1 - kFolderRoom, 255};
  std::vector<wchar_t> volume(MAX_PATH + 1);
  DWORD name = 0;
  if (GetVolumePathNameW(folder.c_str(), volume.data(), static_cast<DWORD>(volume.size())) != 0 &&
      GetVolumeInformationW(volume.data(), nullptr, 0, nullptr, &name, nullptr, nullptr, 0) != 0 &&
      name > 0) {
    limits.name = name;
  }
  return limits;
}

void append_line(const std::filesystem::path& file, std::string_view line) {
  HANDLE handle = CreateFileW(file.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return;
  std::string text(line);
  text += '\n';
  DWORD written = 0;
  WriteFile(handle, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
  CloseHandle(handle);
}

bool waiting_cannot_cure(const std::error_code& cause) {
  // Access denied and sharing violations are how a running program's file answers: they pass
  // once it has ended.
  return cause == std::errc::read_only_file_system ||
         (cause.category() == std::system_category() && cause.value() == ERROR_WRITE_PROTECT);
}

Result<void> check_replaceable(const std::filesystem::path&) { return {}; }

Result<void> remove_file(const std::filesystem::path& file) {
  // Windows itself refuses to delete the executable of a running program.
  if (!DeleteFileW(file.c_str())) return last_error();
  return {};
}

Result<void> prepare_replacement(const std::filesystem::path& file) {
  std::error_code error;
  if (!std::filesystem::exists(std::filesystem::symlink_status(file, error))) return {};
  return remove_file(file);
}

// Held open without sharing write access, so nobody can change the package while it is held.
Result<PackageFile> PackageFile::open(const std::filesystem::path& file) {
  std::FILE* stream = _wfsopen(file.c_str(), L"rb", _SH_DENYWR);
  if (stream == nullptr) return launcher::fail(std::generic_category().message(errno));
  return PackageFile(reinterpret_cast<std::intptr_t>(stream));
}

PackageFile::PackageFile(PackageFile&& other) noexcept : handle_(other.handle_) {
  other.handle_ = 0;
}

PackageFile::~PackageFile() {
  if (handle_ != 0) std::fclose(reinterpret_cast<std::FILE*>(handle_));
}

std::FILE* PackageFile::new_stream() const {
  const int fd = _dup(_fileno(reinterpret_cast<std::FILE*>(handle_)));
  if (fd < 0) return nullptr;
  std::FILE* stream = _fdopen(fd, "rb");
  if (stream == nullptr) _close(fd);
  return stream;
}

Result<OutputFile> OutputFile::create(const std::filesystem::path& file) {
  HANDLE handle = CreateFileW(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return last_error();
  return OutputFile(reinterpret_cast<std::intptr_t>(handle));
}

Result<OutputFile> OutputFile::create_new(const std::filesystem::path& file) {
  HANDLE handle = CreateFileW(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return last_error();
  return OutputFile(reinterpret_cast<std::intptr_t>(handle));
}

OutputFile::OutputFile(OutputFile&& other) noexcept : handle_(other.handle_) {
  other.handle_ = reinterpret_cast<std::intptr_t>(INVALID_HANDLE_VALUE);
}

OutputFile::~OutputFile() {
  if (as_handle(handle_) != INVALID_HANDLE_VALUE) CloseHandle(as_handle(handle_));
}

Result<void> OutputFile::write(const char* data, std::size_t size) {
  while (size > 0) {
    const DWORD chunk = size > 0x40000000 ? 0x40000000 : static_cast<DWORD>(size);
    DWORD written = 0;
    if (!WriteFile(as_handle(handle_), data, chunk, &written, nullptr)) return last_error();
    data += written;
    size -= written;
  }
  return {};
}

Result<void> OutputFile::set_mode(std::uint32_t) { return {}; }

Result<void> OutputFile::sync() {
  if (!FlushFileBuffers(as_handle(handle_))) return last_error();
  return {};
}

Result<void> OutputFile::close() {
  HANDLE handle = as_handle(handle_);
  handle_ = reinterpret_cast<std::intptr_t>(INVALID_HANDLE_VALUE);
  if (!CloseHandle(handle)) return last_error();
  return {};
}

}  // namespace updater
