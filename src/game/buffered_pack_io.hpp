// The repack's buffered reader and writer over a BinaryFile: 8192-byte buffers on both sides,
// with runs of a buffer's length or more moved file to file by the kernel instead of through
// them. One job's own files; not shared between threads.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <system_error>

#include "game/binary_file.hpp"

namespace launcher {

inline constexpr std::size_t kPackBufferSize = 8192;

// Collects writes into one buffer before they reach the file.
class BufferedWriter {
 public:
  explicit BufferedWriter(BinaryFile& file) : file_(file) {}

  std::error_code write(const char* bytes, std::size_t size);
  // Writes out what the buffer holds.
  std::error_code flush();
  BinaryFile& file() { return file_; }

 private:
  BinaryFile& file_;
  std::array<char, kPackBufferSize> buffer_{};
  std::size_t used_ = 0;
};

// Reads a file front to back through one buffer. A seek to a position that the buffer still
// holds, or to where the file already stands, costs no system call.
class BufferedReader {
 public:
  explicit BufferedReader(BinaryFile& file) : file_(file) {}

  std::error_code seek(std::uint64_t offset);
  // Copies up to `size` bytes from the current position to `out`; fewer only when the file
  // ends first. `copied` tells how many came, also on an error.
  std::error_code copy_to(BufferedWriter& out, std::uint64_t size, std::uint64_t& copied);

 private:
  std::error_code copy_through_buffer(BufferedWriter& out, std::uint64_t size,
                                      std::uint64_t& copied);

  BinaryFile& file_;
  std::array<char, kPackBufferSize> buffer_{};
  std::size_t begin_ = 0;            // next unread byte of the buffer
  std::size_t end_ = 0;              // bytes the buffer holds
  std::uint64_t file_position_ = 0;  // where the file stands: just past the buffered bytes
};

}  // namespace launcher
