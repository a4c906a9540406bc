#include "updater/extract_package.hpp"

#include <zip.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <memory>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "updater/package_rules.hpp"
#include "updater/system.hpp"
#include "updater/updater_files.hpp"
#include "updater/zip_entry_path.hpp"
#include "updater/zip_raw_names.hpp"

namespace updater {
namespace {

namespace fs = std::filesystem;
using launcher::fail;
using launcher::with_prefix;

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
    return with_prefix("Failed to open update package: ", errno_failure(errno));
  }
  return file;
}

// The package's end records and names as stored, checked before the ZIP library reads them.
launcher::Result<void> check_stored(const PackageFile& package) {
  auto stream = open_stream(package);
  LAUNCHER_TRY(stream);
  return check_stored_directory(stream->get());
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

// What the directory says of one entry, checked before anything is written.
struct PlannedEntry {
  zip_uint64_t index = 0;
  PackageEntry entry;
  std::uint32_t mode = kUnrecordedMode;
};

// Only stored and deflated entries without encryption belong in a package.
launcher::Result<std::uint64_t> declared_size(zip_t* archive, zip_uint64_t index) {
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
  if ((stat.valid & ZIP_STAT_SIZE) == 0) {
    return fail("Failed to read ZIP entry: " + ZipError(ZIP_ER_INCONS).text());
  }
  return std::uint64_t{stat.size};
}

launcher::Result<Entry> open_entry(zip_t* archive, zip_uint64_t index) {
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

// Writes the entry's content, never more than the directory declared for it: the ZIP library
// checks the size only once the entry has ended, which a bomb would reach after filling the disk.
launcher::Result<void> write_entry(zip_t* archive, const PlannedEntry& planned,
                                   const fs::path& target) {
  auto entry = open_entry(archive, planned.index);
  LAUNCHER_TRY(entry);
  std::error_code error;
  fs::create_directories(target.parent_path(), error);
  if (error) return fail("Failed to create extracted parent directory: " + error.message(), error);
  auto output = OutputFile::create(target);
  if (!output) return with_prefix("Failed to extract file: ", std::move(output).take_error());
  std::array<char, 64 * 1024> buffer;
  std::uint64_t written_size = 0;
  for (;;) {
    // libzip checks the CRC-32 when the last byte has been read and reports a mismatch here.
    const zip_int64_t got = zip_fread(entry->get(), buffer.data(), buffer.size());
    if (got < 0) {
      return fail("Failed to extract update file: " + std::string(zip_file_strerror(entry->get())));
    }
    if (got == 0) break;
    written_size += static_cast<std::uint64_t>(got);
    if (written_size > planned.entry.size) {
      return fail("Failed to extract update file: " + planned.entry.name +
                  " is larger than the package declares");
    }
    auto written = output->write(buffer.data(), static_cast<std::size_t>(got));
    if (!written)
      return with_prefix("Failed to extract update file: ", std::move(written).take_error());
  }
  auto moded = output->set_mode(planned.mode);
  if (!moded) return with_prefix("Failed to extract update file: ", std::move(moded).take_error());
  auto closed = output->close();
  if (!closed)
    return with_prefix("Failed to extract update file: ", std::move(closed).take_error());
  return {};
}

// The entries to write, and the folders their paths imply without an entry of their own.
struct Plan {
  std::vector<PlannedEntry> entries;
  std::vector<PackageEntry> implied_folders;
};

// Reads the whole directory and refuses a name that leaves the folder, puts a file in its place,
// is reserved, comes twice, puts a file where another puts a folder or is a link, and contents
// past the caps.
launcher::Result<Plan> plan_extraction(zip_t* archive) {
  const zip_int64_t count = zip_get_num_entries(archive, 0);
  LAUNCHER_TRY(check_entry_count(static_cast<std::uint64_t>(std::max<zip_int64_t>(count, 0))));
  std::vector<PlannedEntry> planned;
  planned.reserve(static_cast<std::size_t>(std::max<zip_int64_t>(count, 0)));
  EntryPlaces places;
  UnpackedSize unpacked;
  for (zip_int64_t i = 0; i < count; ++i) {
    PlannedEntry entry;
    entry.index = static_cast<zip_uint64_t>(i);
    auto size = declared_size(archive, entry.index);
    LAUNCHER_TRY(size);
    const char* name = zip_get_name(archive, entry.index, 0);
    if (name == nullptr) {
      return fail("Failed to read ZIP entry: " + std::string(zip_strerror(archive)));
    }
    PackageEntry& described = entry.entry;
    described.name = name;
    auto relative = enclosed_entry_path(described.name);
    LAUNCHER_TRY(relative);
    described.relative = std::move(*relative);
    described.folder = is_folder_entry(described.name);
    LAUNCHER_TRY(check_below_top(described.relative, described.folder, described.name));
    LAUNCHER_TRY(check_not_reserved(described.relative, described.folder, described.name));
    LAUNCHER_TRY(places.add(described.relative, described.folder, described.name));
    if (!described.folder) {
      described.size = *size;
      LAUNCHER_TRY(unpacked.add(described.size));
      auto mode = file_mode(archive, entry.index, name);
      LAUNCHER_TRY(mode);
      entry.mode = *mode;
    }
    planned.push_back(std::move(entry));
  }
  return Plan{std::move(planned), places.implied_folders()};
}

}  // namespace

launcher::Result<std::vector<PackageEntry>> check_package(const PackageFile& package) {
  LAUNCHER_TRY(check_stored(package));
  // An archive the ZIP library cannot read is no verdict on its contents: extract_package
  // fails on it, attempt after attempt, as a package not yet readable.
  auto archive = open_archive(package);
  if (!archive) return std::vector<PackageEntry>();
  auto plan = plan_extraction(archive->get());
  LAUNCHER_TRY(plan);
  std::vector<PackageEntry> entries;
  entries.reserve(plan->entries.size() + plan->implied_folders.size());
  for (PlannedEntry& planned : plan->entries) entries.push_back(std::move(planned.entry));
  for (PackageEntry& folder : plan->implied_folders) entries.push_back(std::move(folder));
  return entries;
}

launcher::Result<void> extract_package(const PackageFile& package, const fs::path& folder) {
  LAUNCHER_TRY(check_stored(package));
  auto archive = open_archive(package);
  LAUNCHER_TRY(archive);
  auto plan = plan_extraction(archive->get());
  LAUNCHER_TRY(plan);
  for (const PlannedEntry& entry : plan->entries) {
    const fs::path target = folder / entry.entry.relative;
    if (entry.entry.folder) {
      std::error_code error;
      fs::create_directories(target, error);
      if (error) return fail("Failed to create extracted directory: " + error.message(), error);
      continue;
    }
    LAUNCHER_TRY(write_entry(archive->get(), entry, target));
  }
  return {};
}

}  // namespace updater
