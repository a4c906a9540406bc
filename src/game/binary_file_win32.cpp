#include <windows.h>

#include <algorithm>
#include <utility>

#include "game/binary_file.hpp"

namespace launcher {
namespace {

std::error_code last_error() { return {static_cast<int>(GetLastError()), std::system_category()}; }

// One call moves at most this much: the calls count bytes in a DWORD.
constexpr std::size_t kMaxRun = std::size_t{1} << 30;

// As on POSIX systems, others may go on reading, writing, renaming and deleting the file.
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

struct OpenRequest {
  DWORD access;
  DWORD disposition;
};

OpenRequest open_request(BinaryFile::Mode mode) {
  switch (mode) {
    case BinaryFile::Mode::read:
    case BinaryFile::Mode::read_plain:
      return {GENERIC_READ, OPEN_EXISTING};
    case BinaryFile::Mode::read_write_create:
      return {GENERIC_READ | GENERIC_WRITE, OPEN_ALWAYS};
    case BinaryFile::Mode::write_truncate:
      return {GENERIC_WRITE, CREATE_ALWAYS};
    case BinaryFile::Mode::create_new:
      return {GENERIC_WRITE, CREATE_NEW};
  }
  return {GENERIC_READ, OPEN_EXISTING};
}

OVERLAPPED at_offset(std::uint64_t offset) {
  OVERLAPPED overlapped{};
  overlapped.Offset = static_cast<DWORD>(offset);
  overlapped.OffsetHigh = static_cast<DWORD>(offset >> 32);
  return overlapped;
}

bool is_folder(HANDLE handle) {
  BY_HANDLE_FILE_INFORMATION info{};
  return GetFileInformationByHandle(handle, &info) &&
         (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// A file on the disk itself: no folder, link or junction (opened as itself), device or pipe.
bool is_plain_file(HANDLE handle) {
  BY_HANDLE_FILE_INFORMATION info{};
  return GetFileType(handle) == FILE_TYPE_DISK && GetFileInformationByHandle(handle, &info) &&
         (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) == 0;
}

}  // namespace

BinaryFile::~BinaryFile() { (void)close(); }

BinaryFile::BinaryFile(BinaryFile&& other) noexcept
    : handle_(std::exchange(other.handle_, nullptr)),
      position_(std::exchange(other.position_, 0)) {}

BinaryFile& BinaryFile::operator=(BinaryFile&& other) noexcept {
  if (this != &other) {
    (void)close();
    handle_ = std::exchange(other.handle_, nullptr);
    position_ = std::exchange(other.position_, 0);
  }
  return *this;
}

std::error_code BinaryFile::open(const std::filesystem::path& path, Mode mode, BinaryFile& out) {
  const OpenRequest request = open_request(mode);
  const bool plain_only = mode == Mode::read_plain;
  // Backup semantics let a folder be opened too, for sync(); a link or junction is opened as
  // itself where only a plain file will do.
  const DWORD flags = FILE_ATTRIBUTE_NORMAL | FILE_FLAG_BACKUP_SEMANTICS |
                      (plain_only ? FILE_FLAG_OPEN_REPARSE_POINT : 0);
  HANDLE handle = CreateFileW(path.c_str(), request.access, kShareAll, nullptr, request.disposition,
                              flags, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return last_error();
  BinaryFile opened;
  opened.handle_ = handle;
  if (plain_only && !is_plain_file(handle)) {
    return std::make_error_code(std::errc::invalid_argument);
  }
  out = std::move(opened);
  return {};
}

std::error_code BinaryFile::seek(std::uint64_t offset) {
  position_ = offset;
  return {};
}

std::error_code BinaryFile::seek_end(std::uint64_t& position) {
  LARGE_INTEGER size{};
  if (!GetFileSizeEx(handle_, &size)) return last_error();
  position_ = static_cast<std::uint64_t>(size.QuadPart);
  position = position_;
  return {};
}

std::error_code BinaryFile::read(void* buffer, std::size_t size, std::size_t& got) {
  got = 0;
  auto* bytes = static_cast<char*>(buffer);
  while (got < size) {
    OVERLAPPED overlapped = at_offset(position_);
    DWORD n = 0;
    if (!ReadFile(handle_, bytes + got, static_cast<DWORD>(std::min(size - got, kMaxRun)), &n,
                  &overlapped)) {
      if (GetLastError() == ERROR_HANDLE_EOF) break;
      return last_error();
    }
    if (n == 0) break;
    got += n;
    position_ += n;
  }
  return {};
}

std::error_code BinaryFile::write(const void* buffer, std::size_t size) {
  const auto* bytes = static_cast<const char*>(buffer);
  std::size_t done = 0;
  while (done < size) {
    OVERLAPPED overlapped = at_offset(position_);
    DWORD n = 0;
    if (!WriteFile(handle_, bytes + done, static_cast<DWORD>(std::min(size - done, kMaxRun)), &n,
                   &overlapped)) {
      return last_error();
    }
    done += n;
    position_ += n;
  }
  return {};
}

// Windows has no copy between two open files inside the kernel (CopyFile takes whole files by
// name); the caller copies through memory.
std::error_code BinaryFile::copy_range_to(BinaryFile&, std::uint64_t, std::uint64_t& copied) {
  copied = 0;
  return std::make_error_code(std::errc::not_supported);
}

// Windows keeps no per-file cache that a program can drop.
void BinaryFile::drop_cached_pages() {}

std::error_code BinaryFile::sync() {
  if (FlushFileBuffers(handle_)) return {};
  const std::error_code error = last_error();
  // NTFS journals a folder's entries itself and offers no flush of them.
  if (is_folder(handle_)) return {};
  if (error.value() != ERROR_ACCESS_DENIED) return error;
  // A handle for reading may not flush; a second one for writing flushes the same file.
  HANDLE writer = ReOpenFile(handle_, GENERIC_WRITE, kShareAll, 0);
  if (writer == INVALID_HANDLE_VALUE) return error;
  const bool flushed = FlushFileBuffers(writer);
  const std::error_code flush_error = flushed ? std::error_code() : last_error();
  CloseHandle(writer);
  return flush_error;
}

std::error_code BinaryFile::truncate(std::uint64_t size) {
  FILE_END_OF_FILE_INFO end{};
  end.EndOfFile.QuadPart = static_cast<LONGLONG>(size);
  if (!SetFileInformationByHandle(handle_, FileEndOfFileInfo, &end, sizeof end)) {
    return last_error();
  }
  return {};
}

std::error_code BinaryFile::close() {
  if (handle_ == nullptr) return {};
  position_ = 0;
  if (!CloseHandle(std::exchange(handle_, nullptr))) return last_error();
  return {};
}

}  // namespace launcher
