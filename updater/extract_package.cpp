#include "updater/extract_package.hpp"

#include <zip.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <memory>
#include <string>
#include <system_error>

#include "updater/system.hpp"
#include "updater/updater_files.hpp"
#include "updater/zip_entry_path.hpp"
#include "updater/zip_raw_names.hpp"

namespace updater {
namespace {

namespace fs = std::filesystem;
using launcher::fail;

struct ArchiveCloser {
  void operator()(zip_t* archive) const { zip_discard(archive); }
};
struct EntryCloser {
  void operator()(zip_file_t* entry) const { zip_fclose(entry); }
};
struct SourceCloser {
  void operator()(zip_source_t* source) const { zip_source_free(source); }
};
struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
struct ZipError {
  ZipError() { zip_error_init(&error); }
  explicit ZipError(int code) { zip_error_init_with_code(&error, code); }
  ~ZipError() { zip_error_fini(&error); }
  ZipError(const ZipError&) = delete;
  ZipError& operator=(const ZipError&) = delete;
  std::string text() { return zip_error_strerror(&error); }
  zip_error_t error;
};
using Archive = std::unique_ptr<zip_t, ArchiveCloser>;
using Entry = std::unique_ptr<zip_file_t, EntryCloser>;

// A stream of its own over the package, read from its start.
launcher::Result<std::unique_ptr<std::FILE, FileCloser>> open_stream(const PackageFile& package) {
  std::unique_ptr<std::FILE, FileCloser> file(package.new_stream());
  if (!file) {
    return fail("Failed to open update package: " + std::generic_category().message(errno));
  }
  return file;
}

launcher::Result<Archive> open_archive(const PackageFile& package) {
  auto opened = open_stream(package);
  LAUNCHER_TRY(opened);
  std::unique_ptr<std::FILE, FileCloser> file = std::move(*opened);
  ZipError error;
  // On success the source owns the file, and the archive owns the source.
  std::unique_ptr<zip_source_t, SourceCloser> source(
      zip_source_filep_create(file.get(), 0, -1, &error.error));
  if (!source) return fail("Failed to read update package ZIP: " + error.text());
  file.release();
  Archive archive(zip_open_from_source(source.get(), ZIP_RDONLY, &error.error));
  if (!archive) return fail("Failed to read update package ZIP: " + error.text());
  source.release();
  return archive;
}

// Only stored and deflated entries without encryption belong in a package.
launcher::Result<Entry> open_entry(zip_t* archive, zip_uint64_t index) {
  zip_stat_t stat;
  zip_stat_init(&stat);
  if (zip_stat_index(archive, index, 0, &stat) != 0) {
    return fail("Failed to read ZIP entry: " + std::string(zip_strerror(archive)));
  }
  if (stat.comp_method != ZIP_CM_STORE && stat.comp_method != ZIP_CM_DEFLATE) {
    return fail("Failed to read ZIP entry: " + ZipError(ZIP_ER_COMPNOTSUPP).text());
  }
  if (stat.encryption_method != ZIP_EM_NONE) {
    return fail("Failed to read ZIP entry: " + ZipError(ZIP_ER_ENCRNOTSUPP).text());
  }
  Entry entry(zip_fopen_index(archive, index, 0));
  if (!entry) return fail("Failed to read ZIP entry: " + std::string(zip_strerror(archive)));
  return entry;
}

// The access bits an extracted file gets; fails for an entry recorded as a link or any other
// special file, which the updater never creates.
launcher::Result<std::uint32_t> file_mode(zip_t* archive, zip_uint64_t index, const char* name) {
  zip_uint8_t system = 0;
  zip_uint32_t attributes = 0;
  if (zip_file_get_external_attributes(archive, index, 0, &system, &attributes) != 0 ||
      system != ZIP_OPSYS_UNIX) {
    return kUnrecordedMode;
  }
  const std::uint32_t mode = attributes >> 16;
  const std::uint32_t type = mode & kFileTypeMask;
  if (type != 0 && type != kRegularFileType) {
    return fail("Update package contains a link or special file: " + std::string(name));
  }
  return kept_mode(mode);
}

launcher::Result<void> write_entry(zip_file_t* entry, const fs::path& target, std::uint32_t mode) {
  std::error_code error;
  fs::create_directories(target.parent_path(), error);
  if (error) return fail("Failed to create extracted parent directory: " + error.message());
  auto output = OutputFile::create(target);
  if (!output) return fail("Failed to extract file: " + output.error());
  std::array<char, 64 * 1024> buffer;
  for (;;) {
    // libzip checks the CRC-32 when the last byte has been read and reports a mismatch here.
    const zip_int64_t got = zip_fread(entry, buffer.data(), buffer.size());
    if (got < 0) {
      return fail("Failed to extract update file: " + std::string(zip_file_strerror(entry)));
    }
    if (got == 0) break;
    auto written = output->write(buffer.data(), static_cast<std::size_t>(got));
    if (!written) return fail("Failed to extract update file: " + written.error());
  }
  auto moded = output->set_mode(mode);
  if (!moded) return fail("Failed to extract update file: " + moded.error());
  auto closed = output->close();
  if (!closed) return fail("Failed to extract update file: " + closed.error());
  return {};
}

}  // namespace

launcher::Result<void> extract_package(const PackageFile& package, const fs::path& folder) {
  auto archive = open_archive(package);
  LAUNCHER_TRY(archive);
  auto names = open_stream(package);
  LAUNCHER_TRY(names);
  // The ZIP library would hand such a name out with a blank in place of the NUL.
  if (stored_name_holds_nul(names->get())) return fail(std::string(kInvalidEntryPath));
  const zip_int64_t count = zip_get_num_entries(archive->get(), 0);
  for (zip_int64_t i = 0; i < count; ++i) {
    const auto index = static_cast<zip_uint64_t>(i);
    auto entry = open_entry(archive->get(), index);
    LAUNCHER_TRY(entry);
    const char* name = zip_get_name(archive->get(), index, 0);
    if (name == nullptr) {
      return fail("Failed to read ZIP entry: " + std::string(zip_strerror(archive->get())));
    }
    auto relative = enclosed_entry_path(name);
    LAUNCHER_TRY(relative);
    const fs::path target = folder / *relative;
    if (is_folder_entry(name)) {
      std::error_code error;
      fs::create_directories(target, error);
      if (error) return fail("Failed to create extracted directory: " + error.message());
      continue;
    }
    auto mode = file_mode(archive->get(), index, name);
    LAUNCHER_TRY(mode);
    LAUNCHER_TRY(write_entry(entry->get(), target, *mode));
  }
  return {};
}

}  // namespace updater
