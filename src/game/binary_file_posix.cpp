#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <utility>

#include "game/binary_file.hpp"

namespace launcher {
namespace {

std::error_code last_error() { return {errno, std::generic_category()}; }

// One call moves at most this much, so a huge run cannot overflow the call's length type.
constexpr std::uint64_t kMaxCopyRun = std::uint64_t{1} << 30;

int open_flags(BinaryFile::Mode mode) {
  switch (mode) {
    case BinaryFile::Mode::read:
      return O_RDONLY;
    case BinaryFile::Mode::read_plain:
      // Without O_NONBLOCK, opening a pipe would wait for a writer that may never come.
      return O_RDONLY | O_NOFOLLOW | O_NONBLOCK;
    case BinaryFile::Mode::read_write_create:
      return O_RDWR | O_CREAT;
    case BinaryFile::Mode::write_truncate:
      return O_WRONLY | O_CREAT | O_TRUNC;
    case BinaryFile::Mode::create_new:
      return O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW;
  }
  return O_RDONLY;
}

// True when something other than a plain file has the name: a link (looked at, not followed),
// a folder, a pipe, a socket or a device.
bool other_than_plain_file_at(const std::filesystem::path& path) {
  struct stat status {};
  return ::lstat(path.c_str(), &status) == 0 && !S_ISREG(status.st_mode);
}

}  // namespace

BinaryFile::~BinaryFile() { (void)close(); }

BinaryFile::BinaryFile(BinaryFile&& other) noexcept
    : descriptor_(std::exchange(other.descriptor_, -1)) {}

BinaryFile& BinaryFile::operator=(BinaryFile&& other) noexcept {
  if (this != &other) {
    (void)close();
    descriptor_ = std::exchange(other.descriptor_, -1);
  }
  return *this;
}

std::error_code BinaryFile::open(const std::filesystem::path& path, Mode mode, BinaryFile& out) {
  const int descriptor = ::open(path.c_str(), open_flags(mode) | O_CLOEXEC, 0644);
  const bool plain_only = mode == Mode::read_plain;
  if (descriptor < 0) {
    const std::error_code error = last_error();
    // Each kind refuses in its own way (a link with ELOOP, a socket with ENXIO); what is not a
    // plain file is told by its kind, not by the refusal.
    if (plain_only && other_than_plain_file_at(path)) {
      return std::make_error_code(std::errc::invalid_argument);
    }
    return error;
  }
  BinaryFile opened;
  opened.descriptor_ = descriptor;
  struct stat status {};
  if (plain_only && (::fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode))) {
    return std::make_error_code(std::errc::invalid_argument);
  }
  out = std::move(opened);
  return {};
}

std::error_code BinaryFile::seek(std::uint64_t offset) {
  if (::lseek(descriptor_, static_cast<off_t>(offset), SEEK_SET) < 0) return last_error();
  return {};
}

std::error_code BinaryFile::seek_end(std::uint64_t& position) {
  const off_t end = ::lseek(descriptor_, 0, SEEK_END);
  if (end < 0) return last_error();
  position = static_cast<std::uint64_t>(end);
  return {};
}

std::error_code BinaryFile::read(void* buffer, std::size_t size, std::size_t& got) {
  got = 0;
  auto* bytes = static_cast<char*>(buffer);
  while (got < size) {
    const ssize_t n = ::read(descriptor_, bytes + got, size - got);
    if (n < 0) {
      if (errno == EINTR) continue;
      return last_error();
    }
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  return {};
}

std::error_code BinaryFile::write(const void* buffer, std::size_t size) {
  const auto* bytes = static_cast<const char*>(buffer);
  std::size_t done = 0;
  while (done < size) {
    const ssize_t n = ::write(descriptor_, bytes + done, size - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return last_error();
    }
    done += static_cast<std::size_t>(n);
  }
  return {};
}

std::error_code BinaryFile::copy_range_to(BinaryFile& out, std::uint64_t size,
                                          std::uint64_t& copied) {
  copied = 0;
  while (copied < size) {
    const std::uint64_t want = std::min<std::uint64_t>(size - copied, kMaxCopyRun);
    const ssize_t n = ::copy_file_range(descriptor_, nullptr, out.descriptor_, nullptr,
                                        static_cast<std::size_t>(want), 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      // Older kernels, other file systems and special files refuse before copying anything.
      if (copied == 0 &&
          (errno == ENOSYS || errno == EXDEV || errno == EOPNOTSUPP || errno == EINVAL)) {
        return std::make_error_code(std::errc::not_supported);
      }
      return last_error();
    }
    if (n == 0) break;
    copied += static_cast<std::uint64_t>(n);
  }
  return {};
}

void BinaryFile::drop_cached_pages() {
  (void)::posix_fadvise(descriptor_, 0, 0, POSIX_FADV_DONTNEED);
}

std::error_code BinaryFile::sync() {
  if (::fsync(descriptor_) != 0) return last_error();
  return {};
}

std::error_code BinaryFile::truncate(std::uint64_t size) {
  if (::ftruncate(descriptor_, static_cast<off_t>(size)) != 0) return last_error();
  return {};
}

std::error_code BinaryFile::close() {
  if (descriptor_ < 0) return {};
  const int result = ::close(std::exchange(descriptor_, -1));
  if (result != 0) return last_error();
  return {};
}

}  // namespace launcher
