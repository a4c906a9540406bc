// A file opened for positioned binary reads and writes, with errors as std::error_code so
// callers can word their own messages. Owns the descriptor (the handle on Windows); not shared
// between threads. Others may read, write and delete the file meanwhile, on Windows as elsewhere.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <system_error>

namespace launcher {

class BinaryFile {
 public:
  enum class Mode {
    read,               // existing file, read only
    read_plain,         // existing plain file, read only: anything else at the name (a link,
                        // a folder, a pipe, a socket, a device) fails with
                        // std::errc::invalid_argument, never followed or waited on
    read_write_create,  // read and write, created when missing, never truncated
    write_truncate,     // write only, created when missing, emptied
    create_new,         // write only, created by this call: fails when the name is taken,
                        // a link included
  };

  BinaryFile() = default;
  ~BinaryFile();
  BinaryFile(BinaryFile&& other) noexcept;
  BinaryFile& operator=(BinaryFile&& other) noexcept;
  BinaryFile(const BinaryFile&) = delete;
  BinaryFile& operator=(const BinaryFile&) = delete;

  static std::error_code open(const std::filesystem::path& path, Mode mode, BinaryFile& out);

  std::error_code seek(std::uint64_t offset);
  // Moves to the end and reports the position reached.
  std::error_code seek_end(std::uint64_t& position);
  // Reads up to `size` bytes; fewer only at the end of the file.
  std::error_code read(void* buffer, std::size_t size, std::size_t& got);
  // Writes all `size` bytes.
  std::error_code write(const void* buffer, std::size_t size);
  // Copies up to `size` bytes from this file's position to `out`'s position inside the
  // kernel, advancing both; fewer only at the end of this file. `copied` tells how many came,
  // also on an error. Where the system cannot copy between the two files, the result is
  // std::errc::not_supported with nothing copied, and the caller copies through memory.
  std::error_code copy_range_to(BinaryFile& out, std::uint64_t size, std::uint64_t& copied);
  // Lets the system drop the file's cached pages that are already on the disk. Only a hint:
  // the data stays, a later read fetches it again, and failures are not reported.
  void drop_cached_pages();
  // Flushes the file's data to the disk, or a folder's entries. Windows cannot flush a folder:
  // there it succeeds at once, and renames are written through instead (real_file_ops()).
  std::error_code sync();
  // Cuts the file to `size` bytes.
  std::error_code truncate(std::uint64_t size);
  std::error_code close();

 private:
#ifdef _WIN32
  void* handle_ = nullptr;
  // Where the next read or write goes: each call names its offset itself.
  std::uint64_t position_ = 0;
#else
  int descriptor_ = -1;
#endif
};

}  // namespace launcher
