// The operating system's credential store, reached through one narrow seam.
//
// `CredentialBackend` is the raw store (Secret Service on Linux, Credential Manager on Windows,
// memory in tests): named blobs, nothing more. `CredentialEntry` applies the launcher's rules
// above any backend, so every backend behaves alike:
//   - target name: the account name, a full stop, the service name; non-empty and shorter than
//     32,768 UTF-16 code units; user name (the account name) at most 513 bytes;
//   - the secret: the text as UTF-16 little-endian without a terminating zero, at most 2,560
//     bytes, refused before anything is written when longer;
//   - a missing credential is "no entry"; every other error is a failure with the store's text.
// Every call blocks the calling thread; entries and backends are safe to use from any thread.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lib/result.hpp"

namespace launcher {

using CredentialBlob = std::vector<std::uint8_t>;

class CredentialBackend {
 public:
  virtual ~CredentialBackend() = default;
  // Creates the credential `target` or replaces it whole.
  virtual Result<void> write(const std::string& target, const std::string& user,
                             const CredentialBlob& blob) = 0;
  // The stored blob, or nothing when no credential `target` exists.
  virtual Result<std::optional<CredentialBlob>> read(const std::string& target) = 0;
  // True when a credential was removed, false when none existed.
  virtual Result<bool> remove(const std::string& target) = 0;
};

// The backend of this platform, created on first use and shared afterwards.
std::shared_ptr<CredentialBackend> system_credential_backend();

inline constexpr std::size_t kMaxCredentialSecretBytes = 2560;
inline constexpr std::size_t kMaxCredentialUserNameBytes = 513;
inline constexpr std::size_t kMaxCredentialTargetNameUnits = 32767;

class CredentialEntry {
 public:
  // Forms the target name and checks the lengths; touches nothing in the store.
  static Result<CredentialEntry> open(std::shared_ptr<CredentialBackend> backend,
                                      std::string_view service, std::string_view account);

  Result<void> set_password(std::string_view secret) const;
  // The stored text, or nothing when no credential exists. A blob of odd length or one that is
  // not valid UTF-16 is a failure.
  Result<std::optional<std::string>> get_password() const;
  // True when a credential was removed, false when none existed.
  Result<bool> delete_credential() const;

  const std::string& target_name() const { return target_; }

 private:
  CredentialEntry(std::shared_ptr<CredentialBackend> backend, std::string target, std::string user)
      : backend_(std::move(backend)), target_(std::move(target)), user_(std::move(user)) {}
  std::shared_ptr<CredentialBackend> backend_;
  std::string target_;
  std::string user_;
};

}  // namespace launcher
