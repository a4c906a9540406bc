// One file of the site's patch list.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <tuple>

#include "models/record.hpp"

namespace launcher {

// The texts that go into every progress event, message and staged path of a file are bounded,
// so that one file's events stay small; real paths and addresses are far shorter.
inline constexpr std::size_t kMaxPatchFileTextBytes = 4096;
// The file key names the staged file and, while it is written, the file ".tmp" follows: both no
// longer than a file name may be (255 bytes).
inline constexpr std::size_t kMaxFileKeyBytes = 251;

struct LauncherPatchFile {
  std::string file_key;       // staged file name; a plain file name
  std::string original_path;  // the game's own path, shown to the user
  std::string target_entry;   // the index entry it replaces or adds
  std::string url;
  std::string compression;
  std::uint64_t size = 0;  // after decompression
  std::string sha256;      // of the decompressed content
  std::uint64_t compressed_size = 0;
  std::string compressed_sha256;
};

template <>
struct RecordSpec<LauncherPatchFile> {
  static constexpr std::string_view name = "LauncherPatchFile";
  static constexpr auto fields = std::make_tuple(
      field("fileKey", &LauncherPatchFile::file_key, kMaxFileKeyBytes),
      field("originalPath", &LauncherPatchFile::original_path, kMaxPatchFileTextBytes),
      field("targetEntry", &LauncherPatchFile::target_entry, kMaxPatchFileTextBytes),
      field("url", &LauncherPatchFile::url, kMaxPatchFileTextBytes),
      field("compression", &LauncherPatchFile::compression),
      field("size", &LauncherPatchFile::size), field("sha256", &LauncherPatchFile::sha256),
      field("compressedSize", &LauncherPatchFile::compressed_size),
      field("compressedSha256", &LauncherPatchFile::compressed_sha256));
};

}  // namespace launcher
