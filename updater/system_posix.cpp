/*
 * Carries out the updater's file work and disk queries with POSIX calls, turning a failed call's
 * errno into a Result where the caller has to know of it. PackageFile and OutputFile each own one
 * descriptor in handle_: open and the create functions make it, a move hands it on, and the last
 * holder closes it. check_replaceable lies under both prepare_replacement and remove_file, so a
 * running program's file stops either one with ETXTBSY, a cause that waiting_cannot_cure leaves
 * open to a retry.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <system_error>

#include "updater/system.hpp"

namespace updater {
namespace {

// No open descriptor is negative, so -1 can mark a handle that was moved from or closed.
constexpr std::intptr_t kClosed = -1;
constexpr std::uint64_t kFallbackAllocationUnit = 4096;

// Call this right after the failed call: any call in between, even a close, may overwrite errno.
launcher::Error os_error() { return errno_failure(errno); }

}  // namespace

std::vector<std::string> command_line(int argc, char** argv) { return {argv, argv + argc}; }

std::string path_text(const std::filesystem::path& path) { return path.string(); }

std::filesystem::path path_from_text(const std::string& text) { return text; }

Result<std::filesystem::path> create_private_folder(const std::filesystem::path& parent,
                                                    std::string_view name) {
  std::string pattern = (parent / name).string() + "-XXXXXX";
  // mkdtemp creates the folder 0700 under a name nobody could have taken before.
  if (::mkdtemp(pattern.data()) == nullptr) return os_error();
  return std::filesystem::path(pattern);
}

Result<std::uint64_t> disk_of(const std::filesystem::path& folder) {
  struct stat info {};
  if (::stat(folder.c_str(), &info) != 0) return os_error();
  return static_cast<std::uint64_t>(info.st_dev);
}

bool is_own(const std::filesystem::path& path, std::filesystem::file_type type) {
  struct stat info {};
  // lstat looks at a link itself, whose mode is neither folder nor plain file, so a link fails for
  // either type.
  if (::lstat(path.c_str(), &info) != 0 || info.st_uid != ::geteuid()) return false;
  switch (type) {
    case std::filesystem::file_type::directory:
      return S_ISDIR(info.st_mode);
    case std::filesystem::file_type::regular:
      return S_ISREG(info.st_mode);
    default:
      return false;
  }
}

std::uint64_t allocation_unit(const std::filesystem::path& folder) {
  struct statvfs info {};
  if (::statvfs(folder.c_str(), &info) != 0) return kFallbackAllocationUnit;
  // f_frsize is the unit the file system counts its blocks in; f_bsize is only the preferred
  // transfer size and stands in when the former is 0.
  const std::uint64_t unit = info.f_frsize != 0 ? info.f_frsize : info.f_bsize;
  return unit != 0 ? unit : kFallbackAllocationUnit;
}

std::optional<std::uint64_t> free_inodes(const std::filesystem::path& folder) {
  struct statvfs info {};
  if (::statvfs(folder.c_str(), &info) != 0 || info.f_files == 0) return std::nullopt;
  // f_favail counts the inodes an unprivileged user may take, which can be fewer than f_ffree.
  return static_cast<std::uint64_t>(info.f_favail);
}

PathLimits path_limits(const std::filesystem::path& folder) {
  // The kernel refuses every path of PATH_MAX bytes or more, its null included; each file system
  // has its own limit on a name (eCryptfs takes fewer than 255 bytes).
  const long name = ::pathconf(folder.c_str(), _PC_NAME_MAX);
  // pathconf answers -1 both on failure and for "no limit"; NAME_MAX serves for either. With a
  // PATH_MAX of 4096 the longest path is 4095 bytes, its null left out.
  return {PATH_MAX - 1, PATH_MAX - 1, name > 0 ? static_cast<std::size_t>(name) : NAME_MAX};
}

void append_line(const std::filesystem::path& file, std::string_view line) {
  const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0) return;
  std::string text(line);
  text += '\n';
  // O_APPEND places each write at the current end of the file, so line and line feed go out
  // together in a single call.
  ssize_t ignored = ::write(fd, text.data(), text.size());
  (void)ignored;
  ::close(fd);
}

bool waiting_cannot_cure(const std::error_code& cause) {
  // A running program's file answers ETXTBSY, never these.
  return cause == std::errc::read_only_file_system || cause == std::errc::permission_denied ||
         cause == std::errc::operation_not_permitted;
}

Result<void> check_replaceable(const std::filesystem::path& file) {
  // Linux lets a running program's file be unlinked or renamed over; asking for write access is
  // refused with ETXTBSY while it runs, which stands in for Windows' refusal.
  const int fd = ::open(file.c_str(), O_WRONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  // Any other failure, such as a missing file or a link, passes here and is left for the rename or
  // unlink that follows to meet. The open neither creates nor truncates, and O_NONBLOCK keeps a
  // pipe from stalling it.
  if (fd < 0 && errno == ETXTBSY) return os_error();
  if (fd >= 0) ::close(fd);
  return {};
}

Result<void> prepare_replacement(const std::filesystem::path& file) {
  return check_replaceable(file);
}

Result<void> remove_file(const std::filesystem::path& file) {
  LAUNCHER_TRY(check_replaceable(file));
  if (::unlink(file.c_str()) != 0) return os_error();
  return {};
}

namespace {

// Nobody but this user may have written `info`'s file or folder.
Result<void> check_own(const struct stat& info, const std::string& what) {
  if (info.st_uid != ::geteuid()) return launcher::fail(what + " belongs to another user");
  // Either write bit is enough to refuse: 0644 passes, 0664 does not.
  if ((info.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
    return launcher::fail(what + " can be written by other users");
  }
  return {};
}

}  // namespace

Result<PackageFile> PackageFile::open(const std::filesystem::path& file) {
  // A bare file name has no parent path, so its folder is the current one.
  const std::filesystem::path folder = file.has_parent_path() ? file.parent_path() : ".";
  const int folder_fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (folder_fd < 0) return os_error();
  struct stat info {};
  // Holds the first failure: each later step runs only while it is still a success, and both
  // descriptors are closed on every way out.
  Result<void> checked;
  if (::fstat(folder_fd, &info) != 0) {
    checked = os_error();
  } else {
    checked = check_own(info, "the package's folder " + folder.string());
  }
  // Opened from the checked folder, so the folder cannot be exchanged in between.
  const int fd = checked ? ::openat(folder_fd, file.filename().c_str(),
                                    O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC)
                         : -1;
  // Read errno before closing folder_fd, which could change it.
  if (checked && fd < 0) checked = os_error();
  ::close(folder_fd);
  // `info` now describes the opened file instead of the folder; asking the descriptor, not the
  // name, ties the checks to the very file that will be read.
  if (checked && ::fstat(fd, &info) != 0) checked = os_error();
  if (checked && !S_ISREG(info.st_mode)) checked = launcher::fail("the package is not a file");
  if (checked) checked = check_own(info, "the package");
  if (!checked) {
    if (fd >= 0) ::close(fd);
    return std::move(checked).take_error();
  }
  return PackageFile(fd);
}

PackageFile::PackageFile(PackageFile&& other) noexcept : handle_(other.handle_) {
  other.handle_ = kClosed;
}

PackageFile::~PackageFile() {
  if (handle_ != kClosed) ::close(static_cast<int>(handle_));
}

std::FILE* PackageFile::new_stream() const {
  // The stream gets a descriptor of its own, so the caller's fclose leaves handle_ open for the
  // next attempt.
  const int fd = ::fcntl(static_cast<int>(handle_), F_DUPFD_CLOEXEC, 0);
  if (fd < 0) return nullptr;
  std::FILE* stream = ::fdopen(fd, "rb");
  if (stream == nullptr) ::close(fd);
  return stream;
}

Result<OutputFile> OutputFile::create(const std::filesystem::path& file) {
  const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) return os_error();
  return OutputFile(fd);
}

Result<OutputFile> OutputFile::create_new(const std::filesystem::path& file) {
  // O_EXCL fails with EEXIST on anything already there, a dangling link included. The file stays
  // private to this user until set_mode widens it.
  const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return os_error();
  return OutputFile(fd);
}

OutputFile::OutputFile(OutputFile&& other) noexcept : handle_(other.handle_) {
  other.handle_ = kClosed;
}

OutputFile::~OutputFile() {
  if (handle_ != kClosed) ::close(static_cast<int>(handle_));
}

Result<void> OutputFile::write(const char* data, std::size_t size) {
  while (size > 0) {
    // write may take fewer bytes than asked: of 100 it may take 60, and the next round sends the
    // remaining 40. A signal before the first byte gives EINTR and the same bytes are tried again.
    const ssize_t written = ::write(static_cast<int>(handle_), data, size);
    if (written < 0 && errno == EINTR) continue;
    if (written < 0) return os_error();
    data += written;
    size -= static_cast<std::size_t>(written);
  }
  return {};
}

Result<void> OutputFile::set_mode(std::uint32_t unix_mode) {
  // Unlike the mode given to open, fchmod's bits are not cut by the umask.
  if (::fchmod(static_cast<int>(handle_), static_cast<mode_t>(unix_mode)) != 0) return os_error();
  return {};
}

Result<void> OutputFile::sync() {
  if (::fsync(static_cast<int>(handle_)) != 0) return os_error();
  return {};
}

Result<void> OutputFile::close() {
  const int fd = static_cast<int>(handle_);
  // Marked closed before the call, so that even after a failure the destructor does not close the
  // number again, which may by then belong to another file. The destructor drops close errors;
  // only this method reports them.
  handle_ = kClosed;
  if (::close(fd) != 0) return os_error();
  return {};
}

}  // namespace updater
