// The credential store on Linux: the freedesktop Secret Service through libsecret. One item per
// target name, in the default collection, found by its "target" attribute; the blob is stored
// as binary secret bytes, unchanged. The item's label is the target name. The Secret Service
// keeps no separate user name: the target name already begins with it.
#include <libsecret/secret.h>

#include <memory>

#include "platform/credential_store.hpp"

namespace launcher {

namespace {

struct GErrorFree {
  void operator()(GError* error) const { g_error_free(error); }
};
using GErrorPtr = std::unique_ptr<GError, GErrorFree>;

struct SecretValueUnref {
  void operator()(SecretValue* value) const { secret_value_unref(value); }
};
using SecretValuePtr = std::unique_ptr<SecretValue, SecretValueUnref>;

struct HashTableUnref {
  void operator()(GHashTable* table) const { g_hash_table_unref(table); }
};
using HashTablePtr = std::unique_ptr<GHashTable, HashTableUnref>;

const SecretSchema* launcher_schema() {
  static const SecretSchema schema = [] {
    SecretSchema s{};
    s.name = "com.greyhollows.launcher.Credential";
    s.flags = SECRET_SCHEMA_NONE;
    s.attributes[0] = {"target", SECRET_SCHEMA_ATTRIBUTE_STRING};
    s.attributes[1] = {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING};
    return s;
  }();
  return &schema;
}

// The attribute table that names `target`; it borrows the text, which must outlive it.
HashTablePtr target_attributes(const std::string& target) {
  HashTablePtr table(g_hash_table_new(g_str_hash, g_str_equal));
  g_hash_table_insert(table.get(), const_cast<char*>("target"), const_cast<char*>(target.c_str()));
  return table;
}

Error secret_service_error(GErrorPtr error) {
  return fail(error && error->message ? error->message : "Secret Service call failed");
}

class SecretServiceBackend : public CredentialBackend {
 public:
  Result<void> write(const std::string& target, const std::string&,
                     const CredentialBlob& blob) override {
    auto attributes = target_attributes(target);
    SecretValuePtr value(secret_value_new(reinterpret_cast<const gchar*>(blob.data()),
                                          static_cast<gssize>(blob.size()),
                                          "application/octet-stream"));
    GError* raw_error = nullptr;
    gboolean stored = secret_password_storev_binary_sync(launcher_schema(), attributes.get(),
                                                         SECRET_COLLECTION_DEFAULT, target.c_str(),
                                                         value.get(), nullptr, &raw_error);
    GErrorPtr error(raw_error);
    if (!stored || error) return secret_service_error(std::move(error));
    return {};
  }

  Result<std::optional<CredentialBlob>> read(const std::string& target) override {
    auto attributes = target_attributes(target);
    GError* raw_error = nullptr;
    SecretValuePtr value(secret_password_lookupv_binary_sync(launcher_schema(), attributes.get(),
                                                             nullptr, &raw_error));
    GErrorPtr error(raw_error);
    if (error) return secret_service_error(std::move(error));
    if (!value) return std::optional<CredentialBlob>();
    gsize length = 0;
    const gchar* bytes = secret_value_get(value.get(), &length);
    const auto* begin = reinterpret_cast<const std::uint8_t*>(bytes);
    return std::optional<CredentialBlob>(CredentialBlob(begin, begin + length));
  }

  Result<bool> remove(const std::string& target) override {
    auto attributes = target_attributes(target);
    GError* raw_error = nullptr;
    gboolean removed =
        secret_password_clearv_sync(launcher_schema(), attributes.get(), nullptr, &raw_error);
    GErrorPtr error(raw_error);
    if (error) return secret_service_error(std::move(error));
    return removed != FALSE;
  }
};

}  // namespace

std::shared_ptr<CredentialBackend> system_credential_backend() {
  static const auto backend = std::make_shared<SecretServiceBackend>();
  return backend;
}

}  // namespace launcher
