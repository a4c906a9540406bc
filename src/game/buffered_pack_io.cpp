/*
 * Moves bytes from one file to another through a reader's and a writer's buffer, or directly
 * between the files for long runs. The reader first hands over what it already holds, then picks
 * the route by the length left. The writer does not flush when destroyed, so its owner must call
 * flush() after the last write.
 */
#include "game/buffered_pack_io.hpp"

#include <algorithm>

namespace launcher {

std::error_code BufferedWriter::write(const char* bytes, std::size_t size) {
  while (size > 0) {
    const std::size_t take = std::min(size, buffer_.size() - used_);
    std::copy_n(bytes, take, buffer_.data() + used_);
    used_ += take;
    bytes += take;
    size -= take;
    // Flushing as soon as the buffer is full leaves room on each pass, so take is never 0 and the
    // loop always advances.
    if (used_ == buffer_.size()) {
      if (auto error = flush()) return error;
    }
  }
  return {};
}

std::error_code BufferedWriter::flush() {
  if (used_ == 0) return {};
  auto error = file_.write(buffer_.data(), used_);
  used_ = 0;
  return error;
}

std::error_code BufferedReader::seek(std::uint64_t offset) {
  // With 8192 bytes held and the file at 8192, the buffer starts at 0, and a seek to 100 only sets
  // begin_ to 100.
  const std::uint64_t buffer_start = file_position_ - end_;
  if (offset >= buffer_start && offset <= file_position_) {
    begin_ = static_cast<std::size_t>(offset - buffer_start);
    return {};
  }
  if (auto error = file_.seek(offset)) return error;
  file_position_ = offset;
  begin_ = end_ = 0;
  return {};
}

std::error_code BufferedReader::copy_to(BufferedWriter& out, std::uint64_t size,
                                        std::uint64_t& copied) {
  copied = 0;
  const std::size_t held = std::min<std::uint64_t>(end_ - begin_, size);
  if (auto error = out.write(buffer_.data() + begin_, held)) return error;
  begin_ += held;
  copied = held;
  if (copied == size) return {};

  // The buffer is drained here. A run that would fill it anyway goes file to file, so its
  // bytes never cross into this process; the writer's bytes go first to keep the order.
  if (size - copied >= kPackBufferSize) {
    if (auto error = out.flush()) return error;
    std::uint64_t moved = 0;
    auto error = file_.copy_range_to(out.file(), size - copied, moved);
    copied += moved;
    file_position_ += moved;
    // The held bytes no longer end at file_position_, so keeping them would make seek() work out a
    // wrong buffer start.
    begin_ = end_ = 0;
    // Success returns here too, even when the file ended early; only an unsupported copy goes on
    // through memory.
    if (error != std::errc::not_supported) return error;
  }
  std::uint64_t rest = 0;
  auto error = copy_through_buffer(out, size - copied, rest);
  copied += rest;
  return error;
}

std::error_code BufferedReader::copy_through_buffer(BufferedWriter& out, std::uint64_t size,
                                                    std::uint64_t& copied) {
  copied = 0;
  while (copied < size) {
    std::size_t got = 0;
    if (auto error = file_.read(buffer_.data(), buffer_.size(), got)) return error;
    file_position_ += got;
    begin_ = 0;
    end_ = got;
    if (got == 0) break;
    const std::size_t take = std::min<std::uint64_t>(got, size - copied);
    if (auto error = out.write(buffer_.data(), take)) return error;
    // Bytes past take stay readable: with 100 wanted and 8192 read, the next copy starts at byte
    // 100.
    begin_ = take;
    copied += take;
  }
  return {};
}

}  // namespace launcher
