// The local patch record "data.00C": which patch level a client folder has reached,
// and for which client version. Stored as enciphered, pretty-printed JSON.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <tuple>
#include <vector>

#include "lib/result.hpp"
#include "models/record.hpp"

namespace launcher {

inline constexpr std::string_view kLocalPatchManifestFileName = "data.00C";
inline constexpr std::string_view kLocalPatchManifestFormat = "greyhollows-local-patch-version";
inline constexpr std::uint32_t kLocalPatchManifestFormatVersion = 1;

struct LocalPatchManifest {
  std::string format;
  std::uint32_t format_version = 0;
  std::string client_key;
  std::uint32_t patch_version = 0;
  std::vector<std::uint32_t> applied_patches;  // ascending, no repeats

  // The record of an unpatched folder (level 0) for `client_key`.
  static LocalPatchManifest clean(std::string client_key);

  bool operator==(const LocalPatchManifest&) const = default;
};

template <>
struct RecordSpec<LocalPatchManifest> {
  static constexpr std::string_view name = "LocalPatchManifest";
  static constexpr auto fields =
      std::make_tuple(field("format", &LocalPatchManifest::format),
                      field("formatVersion", &LocalPatchManifest::format_version),
                      field("clientKey", &LocalPatchManifest::client_key),
                      field("patchVersion", &LocalPatchManifest::patch_version),
                      field("appliedPatches", &LocalPatchManifest::applied_patches));
};

// Reads "data.00C" of `client_folder`. Any absent, short, unreadable-as-record, foreign-format
// or other-client record gives the clean record for `client_key`; only a failed read of an
// existing file is a message. Never writes.
Result<LocalPatchManifest> read_local_patch_manifest(const std::filesystem::path& client_folder,
                                                     const std::string& client_key);

// The record's written form before enciphering: two-blank indent, no trailing line break.
std::string local_patch_manifest_text(const LocalPatchManifest& record);

// "data.00C.patch.tmp" in `client_folder`: where a new record waits before it is swapped in.
std::filesystem::path local_patch_manifest_temp_path(const std::filesystem::path& client_folder);

// Writes the enciphered record to "data.00C.patch.tmp" in `client_folder` (a new file in place
// of any leftover, synced to the disk) and returns that path. "data.00C" itself is not touched.
Result<std::filesystem::path> write_local_patch_manifest_temp(
    const std::filesystem::path& client_folder, const LocalPatchManifest& record);

}  // namespace launcher
