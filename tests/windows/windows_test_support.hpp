// Helpers for the Windows tests beyond the updater tests' own (updater/tests/test_support.hpp):
// paths as UTF-8 text and the helper programs built beside the tests.
#pragma once

#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "updater/tests/test_support.hpp"

namespace windows_testing {

using updater::testing::read_file;
using updater::testing::read_lines;
using updater::testing::TempFolder;
using updater::testing::wait_until;
using updater::testing::write_file;

// Paths to and from UTF-8 text, as the launcher's code hands them over.
std::string utf8(const std::filesystem::path& path);
std::filesystem::path utf8_path(const std::string& text);

// Points the account's temporary folder (Windows reads TMP first) at `folder` for a test, so that
// the test neither sees nor leaves anything in the real one.
class TemporaryFolderAt {
 public:
  explicit TemporaryFolderAt(const std::filesystem::path& folder);
  ~TemporaryFolderAt();
  TemporaryFolderAt(const TemporaryFolderAt&) = delete;
  TemporaryFolderAt& operator=(const TemporaryFolderAt&) = delete;

 private:
  std::optional<std::wstring> saved_;
};

// The names of the items in `folder`.
std::set<std::string> names_in(const std::filesystem::path& folder);

// A helper program built beside the running test ("print_args.exe", "hold_file.exe",
// "stand_in.exe").
std::filesystem::path helper_program(const std::string& name);

// Runs the helper program `name` with `args` (none holding a double quote) to its end and answers
// its exit code, or -1 when it could not be started.
int run_helper(const std::string& name, const std::vector<std::string>& args);

}  // namespace windows_testing
