// The paths an install writes, measured against what Linux takes: a path of fewer than 4096
// bytes (PATH_MAX, its null included), a name of up to 255 bytes on the test's file system.
#include "updater/path_lengths.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <regex>
#include <string>

#include "test_support.hpp"
#include "updater/updater_files.hpp"

namespace updater {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t kLongestPath = 4095;
constexpr std::size_t kLongestName = 255;
// ".update-" and a process id of the most digits.
constexpr std::size_t kSuccessor = kSuccessorSuffix.size() + kMaxProcessIdDigits;
// The extraction folder below is named for process 7: a run's may have the most digits.
constexpr std::size_t kProcessIdGrowth = kMaxProcessIdDigits - 1;

// A relative path of exactly `length` bytes whose last name has `last` bytes.
fs::path path_of_length(std::size_t length, std::size_t last = 100) {
  // Full folders of 199 bytes and a slash are added while more than `last` + 200 bytes remain, so
  // of the names made here only the last can near 255 bytes. For 1000 and 100 the loop adds four,
  // 800 bytes. `length` must be at least `last`, since the subtractions are unsigned.
  std::string text;
  while (length - text.size() > last + 200) text += std::string(199, 'd') + "/";
  // At most 200 bytes are left for one more folder and its slash: 1000 - 800 - 100 gives 100, so
  // 99 letters and a slash, and the last name brings the path to 1000.
  const std::size_t rest = length - text.size() - last;
  if (rest > 0) text += std::string(rest - 1, 'd') + "/";
  return text + std::string(last, 'n');
}

// The entry is a function because the folders' lengths are known only once the test has made its
// temporary folder, whose name holds random numbers.
struct LengthCase {
  const char* label;
  bool extraction_longer;  // else the install folder's path is the longer
  // The entry, given the lengths of the install and the extraction folders' paths.
  std::function<PackageEntry(std::size_t install, std::size_t extraction)> entry;
  // Empty when it passes; "{install}" and "{extraction}" stand for the folders.
  std::string refusal;
};

class PathLengths : public ::testing::TestWithParam<LengthCase> {};

TEST_P(PathLengths, RefuseWhatTheSystemCannotCreateAndPassTheRest) {
  testing::TempFolder temp;
  // The 120 bytes make one folder's path clearly the longer, so its limit is met first while the
  // same entry still fits below the other. With the short "e" the extraction path is 86 bytes
  // shorter than the install path.
  const std::string longer(120, 'l');
  const fs::path install = temp.path() / (GetParam().extraction_longer ? "i" : longer);
  const fs::path extraction = temp.path() / (GetParam().extraction_longer ? longer : "e") /
                              "launcher-update-extract-7-abcdef";
  PackageEntry entry = GetParam().entry(install.string().size(), extraction.string().size());
  // The expected message ends in this name, which for a folder has the slash that `relative`
  // lacks.
  entry.name = entry.relative.string() + (entry.folder ? "/" : "");

  auto checked = check_path_lengths(extraction, install, {entry});
  if (GetParam().refusal.empty()) {
    EXPECT_TRUE(checked.ok()) << checked.error();
    return;
  }
  ASSERT_FALSE(checked.ok());
  // Filled in only now, as the paths differ from run to run. The braces are escaped because a
  // regular expression reads them as a repeat count.
  std::string refusal =
      std::regex_replace(GetParam().refusal, std::regex("\\{install\\}"), install.string());
  refusal = std::regex_replace(refusal, std::regex("\\{extraction\\}"), extraction.string());
  EXPECT_EQ(checked.error(), refusal + ": " + entry.name);
}

PackageEntry file(fs::path relative) { return {std::move(relative), false, 1, ""}; }
PackageEntry folder(fs::path relative) { return {std::move(relative), true, 0, ""}; }

INSTANTIATE_TEST_SUITE_P(
    Entries, PathLengths,
    ::testing::Values(
        LengthCase{"file_whose_successor_ends_at_the_limit", false,
                   [](std::size_t install, std::size_t) {
                     // Install folder, slash, this path and the longest successor ending add up to
                     // exactly 4095; the next case is one byte longer and must be refused.
                     return file(path_of_length(kLongestPath - kSuccessor - install - 1));
                   },
                   ""},
        LengthCase{"file_whose_successor_passes_the_limit", false,
                   [](std::size_t install, std::size_t) {
                     return file(path_of_length(kLongestPath - kSuccessor - install));
                   },
                   "Update package contains a path too long to install in {install}"},
        LengthCase{"folder_ending_at_the_limit", false,
                   [](std::size_t install, std::size_t) {
                     // A folder has no successor, so its own path may use all 4095 bytes.
                     return folder(path_of_length(kLongestPath - install - 1));
                   },
                   ""},
        LengthCase{"folder_past_the_limit", false,
                   [](std::size_t install, std::size_t) {
                     return folder(path_of_length(kLongestPath - install));
                   },
                   "Update package contains a path too long to install in {install}"},
        LengthCase{"unpacked_file_at_the_limit_with_the_longest_process_id", true,
                   [](std::size_t, std::size_t extraction) {
                     // The folder measured here has a process id of one digit. Leaving room for
                     // the other digits makes the path fit even in a run whose id has the most.
                     return file(path_of_length(kLongestPath - kProcessIdGrowth - extraction - 1));
                   },
                   ""},
        LengthCase{"unpacked_file_past_the_limit_with_the_longest_process_id", true,
                   [](std::size_t, std::size_t extraction) {
                     return file(path_of_length(kLongestPath - kProcessIdGrowth - extraction));
                   },
                   "Update package contains a path too long to unpack in {extraction}"},
        LengthCase{"file_name_whose_successor_is_at_the_limit", false,
                   [](std::size_t, std::size_t) {
                     // At 300 bytes the relative path is far from the path limit, so the name
                     // alone decides: with the longest successor ending it has 255 bytes, and 256
                     // in the next case.
                     return file(path_of_length(300, kLongestName - kSuccessor));
                   },
                   ""},
        LengthCase{"file_name_whose_successor_passes_the_limit", false,
                   [](std::size_t, std::size_t) {
                     return file(path_of_length(300, kLongestName - kSuccessor + 1));
                   },
                   "Update package contains a name too long to install in {install}"},
        LengthCase{"folder_name_at_the_limit", false,
                   [](std::size_t, std::size_t) { return folder(std::string(kLongestName, 'f')); },
                   ""},
        LengthCase{"folder_name_past_the_limit_above_a_file", false,
                   [](std::size_t, std::size_t) {
                     // The name of 256 bytes belongs to the folder above the file, so measuring
                     // only the last name, "x", would let it pass.
                     return file(fs::path(std::string(kLongestName + 1, 'f')) / "x");
                   },
                   "Update package contains a name too long to install in {install}"},
        LengthCase{"the_new_updater_waits_under_a_short_name", false,
                   [](std::size_t, std::size_t) { return file("updater"); }, ""}),
    [](const ::testing::TestParamInfo<LengthCase>& info) { return info.param.label; });

}  // namespace
}  // namespace updater
