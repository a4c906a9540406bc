/*
 * Computes SHA-256 through OpenSSL's EVP interface and compares digests as text. A stream starts
 * its context on construction, takes data through update and closes it in finish_hex;
 * sha256_bytes_hex runs these steps in one go for data already in memory.
 */
#include "lib/sha256.hpp"

#include <openssl/evp.h>

#include <array>
#include <new>

#include "lib/unicode_trim.hpp"

namespace launcher {
namespace {

// Independent of the locale; bytes outside A to Z pass unchanged.
char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

void Sha256Stream::ContextDeleter::operator()(EVP_MD_CTX* context) const {
  EVP_MD_CTX_free(context);
}

Sha256Stream::Sha256Stream() : context_(EVP_MD_CTX_new()) {
  // Only allocation can fail here, and that leaves nothing sensible to report.
  if (!context_ || EVP_DigestInit_ex(context_.get(), EVP_sha256(), nullptr) != 1) {
    throw std::bad_alloc();
  }
}

void Sha256Stream::update(std::string_view bytes) {
  EVP_DigestUpdate(context_.get(), bytes.data(), bytes.size());
}

std::string Sha256Stream::finish_hex() {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
  unsigned int length = 0;
  // Sets `length` to 32 for SHA-256, so the loop below writes 64 characters.
  EVP_DigestFinal_ex(context_.get(), digest.data(), &length);
  std::string hex;
  hex.reserve(length * 2);
  for (unsigned int i = 0; i < length; ++i) {
    // The high half goes first: 0xBA gives 'b' (11), then 'a' (10).
    hex += kDigits[digest[i] >> 4];
    hex += kDigits[digest[i] & 0x0F];
  }
  return hex;
}

std::string sha256_bytes_hex(std::string_view bytes) {
  Sha256Stream stream;
  stream.update(bytes);
  return stream.finish_hex();
}

bool expected_digest_matches(std::string_view expected, std::string_view computed_hex) {
  std::string_view trimmed = trim_unicode_whitespace(expected);
  // Equal lengths also keep the loop's index inside both texts.
  if (trimmed.size() != computed_hex.size()) return false;
  for (std::size_t i = 0; i < trimmed.size(); ++i) {
    if (ascii_lower(trimmed[i]) != ascii_lower(computed_hex[i])) return false;
  }
  return true;
}

}  // namespace launcher
