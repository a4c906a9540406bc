// The ZIP reader has no Windows build here (libzip), so the Windows tests hand the updater a
// package in a simpler format of their own: for each file its name ("/" between folders), a line
// feed, its size in bytes, a line feed and its bytes. The updater opens and holds this file as
// it holds a ZIP package; test_package.cpp reads it from that open file in place of the ZIP
// reader, and everything else is the updater's own code.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace windows_testing {

struct PackageItem {
  std::string name;
  std::string content;
};
void write_package(const std::filesystem::path& file, const std::vector<PackageItem>& items);

}  // namespace windows_testing
