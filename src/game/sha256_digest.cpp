#include "game/sha256_digest.hpp"

#include <openssl/evp.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "game/unicode_trim.hpp"

namespace launcher {
namespace {

constexpr std::size_t kFileBufferSize = 65536;

std::string to_lower_hex(const unsigned char* bytes, std::size_t length) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string hex(length * 2, '0');
  for (std::size_t i = 0; i < length; ++i) {
    hex[2 * i] = kDigits[bytes[i] >> 4];
    hex[2 * i + 1] = kDigits[bytes[i] & 0x0F];
  }
  return hex;
}

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};

char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

void Sha256Stream::ContextDeleter::operator()(EVP_MD_CTX* context) const {
  EVP_MD_CTX_free(context);
}

Sha256Stream::Sha256Stream() : context_(EVP_MD_CTX_new()) {
  // Allocation failure of a digest context leaves nothing sensible to report to the page.
  if (!context_ || EVP_DigestInit_ex(context_.get(), EVP_sha256(), nullptr) != 1) {
    throw std::bad_alloc();
  }
}

void Sha256Stream::update(std::string_view bytes) {
  EVP_DigestUpdate(context_.get(), bytes.data(), bytes.size());
}

std::string Sha256Stream::finish_hex() {
  std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
  unsigned int length = 0;
  EVP_DigestFinal_ex(context_.get(), digest.data(), &length);
  return to_lower_hex(digest.data(), length);
}

std::string sha256_bytes_hex(std::string_view bytes) {
  Sha256Stream stream;
  stream.update(bytes);
  return stream.finish_hex();
}

Result<std::string> sha256_file_hex(const std::filesystem::path& path) {
  std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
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

bool expected_digest_matches(std::string_view expected, std::string_view computed_hex) {
  std::string_view trimmed = trim_unicode_whitespace(expected);
  if (trimmed.size() != computed_hex.size()) return false;
  for (std::size_t i = 0; i < trimmed.size(); ++i) {
    if (ascii_lower(trimmed[i]) != ascii_lower(computed_hex[i])) return false;
  }
  return true;
}

}  // namespace launcher
