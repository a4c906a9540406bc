// SHA-256 digests written as 64 lower-case hexadecimal characters.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "lib/result.hpp"

struct evp_md_ctx_st;  // OpenSSL's EVP_MD_CTX

namespace launcher {

// A running SHA-256 over data that arrives in pieces (a download, a file read in chunks).
// Owns one OpenSSL digest context; not shared between threads.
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

// Reads the file through one 65,536-byte buffer; the file is never held whole in memory.
// Messages name the file as the client executable ("Failed to open client executable ...").
Result<std::string> sha256_file_hex(const std::filesystem::path& path);

// An expected digest from the site, trimmed of surrounding white space and lower-cased in ASCII,
// equals the computed one.
bool expected_digest_matches(std::string_view expected, std::string_view computed_hex);

}  // namespace launcher
