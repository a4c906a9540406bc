/*
 * Keeps a client folder's patch level in one small enciphered file. Reading deciphers the bytes,
 * parses them and falls back to level 0 when the record is not one for this client. Writing runs
 * the other way, from JSON text through the cipher into a temporary file, and leaves the swap to
 * the caller.
 */
#include "game/local_patch_manifest.hpp"

#include <span>
#include <system_error>

#include "game/file_bytes.hpp"
#include "kxfile/file.hpp"

namespace launcher {
namespace {

namespace fs = std::filesystem;

// Files shorter than this cannot hold a record and count as absent.
constexpr std::size_t kMinimumRecordBytes = 5;

bool accepted(const LocalPatchManifest& record, const std::string& client_key) {
  // All three must match; a record of another client key says nothing about this one's level.
  return record.format == kLocalPatchManifestFormat &&
         record.format_version == kLocalPatchManifestFormatVersion &&
         record.client_key == client_key;
}

}  // namespace

LocalPatchManifest LocalPatchManifest::clean(std::string client_key) {
  return LocalPatchManifest{std::string(kLocalPatchManifestFormat),
                            kLocalPatchManifestFormatVersion,
                            std::move(client_key),
                            0,
                            {}};
}

Result<LocalPatchManifest> read_local_patch_manifest(const fs::path& client_folder,
                                                     const std::string& client_key) {
  const fs::path path = client_folder / kLocalPatchManifestFileName;
  if (!metadata_available(path)) return LocalPatchManifest::clean(client_key);

  auto bytes = read_file_bytes(path);
  // An error rather than a clean record, since level 0 would make a patched folder look unpatched.
  if (!bytes) {
    return fail("Failed to read local patch version " + path.string() + ": " + bytes.error());
  }
  // Four bytes give the clean record, five go on to the cipher and the parser.
  if (bytes->size() < kMinimumRecordBytes) return LocalPatchManifest::clean(client_key);
  // Works in place with the same call as the write, so the cipher has to be its own inverse.
  kxfile::cipher(std::span<char>(bytes->data(), bytes->size()));

  auto record = read_json<LocalPatchManifest>(*bytes);
  if (!record || !accepted(*record, client_key)) return LocalPatchManifest::clean(client_key);
  return std::move(record).value();
}

std::string local_patch_manifest_text(const LocalPatchManifest& record) {
  return to_json_value(record).dump(2);
}

fs::path local_patch_manifest_temp_path(const fs::path& client_folder) {
  return client_folder / (std::string(kLocalPatchManifestFileName) + ".patch.tmp");
}

Result<fs::path> write_local_patch_manifest_temp(const fs::path& client_folder,
                                                 const LocalPatchManifest& record) {
  std::string text;
  try {
    // The dump throws on text that is not valid UTF-8, for example in the client key; the catch
    // turns that into a message.
    text = local_patch_manifest_text(record);
  } catch (const nlohmann::json::exception& error) {
    return fail(std::string("Failed to serialize local patch version: ") + error.what());
  }
  // Must follow the dump and precede the write, as it overwrites the readable text.
  kxfile::cipher(std::span<char>(text.data(), text.size()));
  const fs::path temp = local_patch_manifest_temp_path(client_folder);
  auto written = write_new_file_synced(temp, text);
  if (!written) {
    return fail("Failed to write temporary local patch version " + temp.string() + ": " +
                written.error());
  }
  return temp;
}

}  // namespace launcher
