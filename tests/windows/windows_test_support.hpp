// Helpers for the Windows tests beyond the updater tests' own (updater/tests/test_support.hpp):
// paths as UTF-8 text and the helper programs built beside the tests.
#pragma once

#include <filesystem>
#include <string>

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

// A helper program built beside the running test ("print_args.exe", "hold_file.exe",
// "stand_in.exe").
std::filesystem::path helper_program(const std::string& name);

}  // namespace windows_testing
