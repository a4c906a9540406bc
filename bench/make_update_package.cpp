// Writes an update package of many small entries for bench_updater_install.sh:
// make_update_package PACKAGE COUNT writes COUNT files of a few bytes each, a thousand to a
// folder, beside a launcher entry.
#include <zip.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: make_update_package PACKAGE COUNT\n");
    return 2;
  }
  const long count = std::strtol(argv[2], nullptr, 10);
  int error = 0;
  zip_t* archive = zip_open(argv[1], ZIP_CREATE | ZIP_TRUNCATE, &error);
  if (archive == nullptr) {
    std::fprintf(stderr, "cannot create %s\n", argv[1]);
    return 1;
  }
  // libzip reads the buffers when the archive is closed, so they live until then.
  std::vector<std::string> contents;
  contents.reserve(static_cast<std::size_t>(count));
  for (long i = 0; i < count; ++i) {
    contents.push_back("file " + std::to_string(i) + "\n");
    const std::string name =
        "data/part-" + std::to_string(i / 1000) + "/file-" + std::to_string(i) + ".txt";
    zip_source_t* source =
        zip_source_buffer(archive, contents.back().data(), contents.back().size(), 0);
    if (source == nullptr || zip_file_add(archive, name.c_str(), source, ZIP_FL_ENC_UTF_8) < 0) {
      std::fprintf(stderr, "%s\n", zip_strerror(archive));
      return 1;
    }
  }
  if (zip_close(archive) != 0) {
    std::fprintf(stderr, "%s\n", zip_strerror(archive));
    return 1;
  }
  return 0;
}
