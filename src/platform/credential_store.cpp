/*
 * Forms and checks the name a secret is stored under, and converts the secret between UTF-8 text
 * and the UTF-16 blob that a backend holds. Because open() refuses a null backend and names that
 * are too long, the other methods use the backend and target without checking them again. Errors
 * from the backend are passed on unchanged.
 */
#include "platform/credential_store.hpp"

#include <utility>

#include "platform/utf16le.hpp"

namespace launcher {

Result<CredentialEntry> CredentialEntry::open(std::shared_ptr<CredentialBackend> backend,
                                              std::string_view service, std::string_view account) {
  if (!backend) return fail("no credential store is available");
  if (account.size() > kMaxCredentialUserNameBytes) {
    return fail("user name is longer than " + std::to_string(kMaxCredentialUserNameBytes) +
                " bytes");
  }
  std::string target = std::string(account) + "." + std::string(service);
  auto units = utf8_to_utf16le(target);
  if (!units) return fail("target name: " + units.error());
  // Two bytes make one unit, and the full stop counts: a one-letter account leaves room for a
  // service of 32,765 units.
  if (units->size() / 2 > kMaxCredentialTargetNameUnits) {
    return fail("target name is longer than " + std::to_string(kMaxCredentialTargetNameUnits) +
                " characters");
  }
  return CredentialEntry(std::move(backend), std::move(target), std::string(account));
}

Result<void> CredentialEntry::set_password(std::string_view secret) const {
  auto blob = utf8_to_utf16le(secret);
  if (!blob) return std::move(blob).take_error();
  if (blob->size() > kMaxCredentialSecretBytes) {
    return fail("secret of " + std::to_string(blob->size()) +
                " bytes is longer than the credential store's limit of " +
                std::to_string(kMaxCredentialSecretBytes) + " bytes");
  }
  return backend_->write(target_, user_, *blob);
}

Result<std::optional<std::string>> CredentialEntry::get_password() const {
  auto blob = backend_->read(target_);
  if (!blob) return std::move(blob).take_error();
  // The outer result tells failure from success, the inner optional tells whether an entry exists.
  if (!*blob) return std::optional<std::string>();
  auto text = utf16le_to_utf8(**blob);
  if (!text) return std::move(text).take_error();
  return std::optional<std::string>(std::move(*text));
}

Result<bool> CredentialEntry::delete_credential() const { return backend_->remove(target_); }

}  // namespace launcher
