/*
 * Reads and writes whole files through C streams, and writes synced new files through BinaryFile.
 * Each failure becomes a Result holding only the system's message text. The stream functions take
 * that text from errno, while the BinaryFile ones take it from the returned error code. No state
 * is shared between calls.
 */
#include "game/file_bytes.hpp"

#include <cerrno>
#include <cstdio>
#include <memory>
#include <system_error>

#include "game/binary_file.hpp"
#include "game/file_stream.hpp"

namespace launcher {
namespace {

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

// Call it straight after the failing call. In a return statement the text is built before FilePtr
// closes the stream, which could change errno.
Error errno_error() { return fail(std::error_code(errno, std::generic_category()).message()); }

}  // namespace

bool metadata_available(const std::filesystem::path& path) {
  std::error_code error;
  const auto status = std::filesystem::status(path, error);
  return !error && std::filesystem::exists(status);
}

bool name_taken(const std::filesystem::path& path) {
  std::error_code error;
  // The link itself is examined, so a dangling link counts as taken. So does a name whose lookup
  // fails for another reason, such as denied access.
  return std::filesystem::symlink_status(path, error).type() !=
         std::filesystem::file_type::not_found;
}

Result<std::string> read_file_bytes(const std::filesystem::path& path) {
  FilePtr file(open_file_stream(path, "rb"));
  if (!file) return errno_error();
  std::string bytes;
  // Room for the whole file up front: growing by doubling would copy a large index several
  // times over. The size is only a hint; the loop still reads to the end.
  std::error_code size_error;
  const std::uintmax_t size = std::filesystem::file_size(path, size_error);
  if (!size_error && size < bytes.max_size()) bytes.reserve(static_cast<std::size_t>(size));
  char buffer[65536];
  for (;;) {
    const std::size_t got = std::fread(buffer, 1, sizeof buffer, file.get());
    bytes.append(buffer, got);
    // A short read means end or error, which ferror then tells apart. A 65536-byte file takes two
    // reads, the second returning 0.
    if (got < sizeof buffer) break;
  }
  if (std::ferror(file.get())) return errno_error();
  return bytes;
}

Result<void> write_file_bytes(const std::filesystem::path& path, std::string_view bytes) {
  FilePtr file(open_file_stream(path, "wb"));
  if (!file) return errno_error();
  if (std::fwrite(bytes.data(), 1, bytes.size(), file.get()) != bytes.size()) {
    return errno_error();
  }
  // Closing flushes buffered bytes, so a full disk may show only here. Releasing first keeps
  // FileCloser from closing twice.
  if (std::fclose(file.release()) != 0) return errno_error();
  return {};
}

Result<void> write_new_file_synced(const std::filesystem::path& path, std::string_view bytes) {
  std::error_code error;
  // remove would also delete an empty folder, hence the check. If the name stays occupied, the
  // exclusive create below reports it.
  if (!std::filesystem::is_directory(path, error)) std::filesystem::remove(path, error);
  BinaryFile file;
  if (auto opened = BinaryFile::open(path, BinaryFile::Mode::create_new, file)) {
    return fail(opened.message());
  }
  error = file.write(bytes.data(), bytes.size());
  if (!error) error = file.sync();
  if (!error) error = file.close();
  if (error) {
    // The file is this call's own, and a partial one is of no use to anybody.
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
    return fail(error.message());
  }
  return {};
}

Result<void> sync_path(const std::filesystem::path& path) {
  BinaryFile file;
  std::error_code error = BinaryFile::open(path, BinaryFile::Mode::read, file);
  if (!error) error = file.sync();
  if (error) return fail(error.message());
  return {};
}

}  // namespace launcher
