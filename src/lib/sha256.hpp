// SHA-256 over data that arrives in pieces, written as 64 lower-case hexadecimal characters.
#pragma once

#include <memory>
#include <string>
#include <string_view>

struct evp_md_ctx_st;  // OpenSSL's EVP_MD_CTX

namespace launcher {

// Owns one OpenSSL digest context; used by one thread at a time.
class Sha256Stream {
 public:
  Sha256Stream();
  void update(std::string_view bytes);
  // The digest of everything fed so far. Call once; the stream is spent afterwards.
  std::string finish_hex();

 private:
  struct ContextDeleter {
    void operator()(evp_md_ctx_st* context) const;
  };
  std::unique_ptr<evp_md_ctx_st, ContextDeleter> context_;
};

std::string sha256_bytes_hex(std::string_view bytes);

// An expected digest from the site, trimmed of surrounding white space and lower-cased in ASCII,
// equals the computed one.
bool expected_digest_matches(std::string_view expected, std::string_view computed_hex);

}  // namespace launcher
