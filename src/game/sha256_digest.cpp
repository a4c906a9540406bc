/*
 * Hashes a file chunk by chunk and returns the digest as hex text, or a message with the system's
 * cause when the file cannot be opened or read.
 */
#include "game/sha256_digest.hpp"

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "game/file_stream.hpp"
#include "lib/sha256.hpp"

namespace launcher {
namespace {

constexpr std::size_t kFileBufferSize = 65536;

// unique_ptr calls its deleter only for a non-null pointer, so a failed open never reaches fclose.
struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};

}  // namespace

Result<std::string> sha256_file_hex(const std::filesystem::path& path) {
  std::unique_ptr<std::FILE, FileCloser> file(open_file_stream(path, "rb"));
  if (!file) {
    return fail("Failed to open client executable " + path.string() + ": " + std::strerror(errno));
  }
  // Our own buffer is the only one: the stream's buffering would copy every chunk twice.
  std::setvbuf(file.get(), nullptr, _IONBF, 0);
  Sha256Stream stream;
  std::array<char, kFileBufferSize> buffer;  // NOLINT: filled before use
  while (true) {
    std::size_t count = std::fread(buffer.data(), 1, buffer.size(), file.get());
    if (count > 0) stream.update(std::string_view(buffer.data(), count));
    // fread falls short only at the end or on an error, and ferror tells which. A file of exactly
    // 65536 bytes needs a second read, which returns 0.
    if (count < buffer.size()) {
      if (std::ferror(file.get())) {
        return fail("Failed to read client executable " + path.string() + ": " +
                    std::strerror(errno));
      }
      break;
    }
  }
  return stream.finish_hex();
}

}  // namespace launcher
