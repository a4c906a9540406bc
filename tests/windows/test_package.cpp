// Writes and extracts the Windows tests' packages (see test_package.hpp).
#include "test_package.hpp"

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <memory>
#include <system_error>

#include "updater/extract_package.hpp"
#include "updater/system.hpp"

namespace windows_testing {

// Nothing separates an item's bytes from the next name; the size alone tells where they end.
// Content may therefore hold line feeds, but a name may not. Binary mode keeps the written bytes
// equal to the counted ones.
void write_package(const std::filesystem::path& file, const std::vector<PackageItem>& items) {
  std::ofstream out(file, std::ios::binary);
  for (const PackageItem& item : items) {
    out << item.name << '\n' << item.content.size() << '\n' << item.content;
  }
}

}  // namespace windows_testing

namespace updater {
namespace {

namespace fs = std::filesystem;
using launcher::fail;

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};

// One line without its line feed; false at the end of the package.
bool read_line(std::FILE* stream, std::string& line) {
  line.clear();
  for (int c = std::fgetc(stream); c != EOF; c = std::fgetc(stream)) {
    if (c == '\n') return true;
    line += static_cast<char>(c);
  }
  // A last line without a line feed still counts; only an end met with nothing read gives false.
  return !line.empty();
}

// Takes exactly `size` bytes, which leaves the stream at the next item's name. The output file is
// created only after the full read, so a truncated item leaves no file of its own.
launcher::Result<void> extract_file(std::FILE* stream, std::size_t size, const fs::path& target) {
  std::error_code error;
  fs::create_directories(target.parent_path(), error);
  if (error) return fail("Failed to create extracted parent directory: " + error.message());
  std::string content(size, '\0');
  if (std::fread(content.data(), 1, size, stream) != size) {
    return fail("Failed to read update package ZIP: truncated");
  }
  auto output = OutputFile::create(target);
  if (!output) return fail("Failed to extract file: " + output.error());
  LAUNCHER_TRY(output->write(content.data(), content.size()));
  return output->close();
}

}  // namespace

// Looks at nothing and answers an empty list for whatever package it is given.
launcher::Result<std::vector<PackageEntry>> check_package(const PackageFile&) {
  return std::vector<PackageEntry>();
}

// Reads name, size and bytes in turn until no name is left. The first failure ends it, and the
// files extracted before stay in the folder.
launcher::Result<void> extract_package(const PackageFile& package, const fs::path& folder) {
  std::unique_ptr<std::FILE, FileCloser> stream(package.new_stream());
  if (!stream) {
    return fail("Failed to open update package: " + std::generic_category().message(errno));
  }
  // Every stream shares the open file's position, which an earlier attempt left at the end.
  std::rewind(stream.get());
  std::string name;
  std::string size;
  while (read_line(stream.get(), name)) {
    if (!read_line(stream.get(), size)) return fail("Failed to read update package ZIP: no size");
    LAUNCHER_TRY(extract_file(stream.get(), std::stoul(size), folder / path_from_text(name)));
  }
  return {};
}

}  // namespace updater
