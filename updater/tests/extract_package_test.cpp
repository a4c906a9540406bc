#include "updater/extract_package.hpp"

#include <gtest/gtest.h>
#include <zip.h>

#include <functional>

#include "test_support.hpp"

namespace updater {
namespace {

namespace fs = std::filesystem;
using testing::TempFolder;
using testing::ZipItem;

TEST(ExtractPackage, WritesFilesFoldersAndRecordedModesBelowTheFolder) {
  TempFolder temp;
  const fs::path package = temp.path() / "update.zip";
  testing::write_zip(package, {{"launcher", "new launcher", 0755},
                               {"data/", ""},
                               {"data/readme.txt", "read me", 0644},
                               {"empty/", ""},
                               {"a/../b.txt", "b"}});
  const fs::path folder = temp.path() / "extract";
  testing::write_file(folder / "launcher", "left by an earlier attempt, longer than the new one");

  auto extracted = extract_package(package, folder);
  ASSERT_TRUE(extracted.ok()) << extracted.error();
  EXPECT_EQ(testing::read_file(folder / "launcher"), "new launcher");
  EXPECT_EQ(testing::read_file(folder / "data" / "readme.txt"), "read me");
  EXPECT_TRUE(fs::is_directory(folder / "empty"));
  EXPECT_EQ(testing::read_file(folder / "b.txt"), "b");
  EXPECT_FALSE(fs::exists(folder / "a"));
  EXPECT_EQ(fs::status(folder / "launcher").permissions() & fs::perms::owner_exec,
            fs::perms::owner_exec);
  EXPECT_EQ(fs::status(folder / "data" / "readme.txt").permissions() & fs::perms::owner_exec,
            fs::perms::none);
}

struct BrokenPackage {
  const char* label;
  std::function<void(const fs::path&)> make;
  std::string message;
};

void flip_stored_content(const fs::path& package, const std::string& content) {
  std::string bytes = testing::read_file(package);
  const size_t at = bytes.find(content);
  ASSERT_NE(at, std::string::npos);
  bytes[at] ^= 0x01;
  testing::write_file(package, bytes);
}

class ExtractBrokenPackage : public ::testing::TestWithParam<BrokenPackage> {};

TEST_P(ExtractBrokenPackage, FailsWithTheStepsMessageAndWritesNothingOutside) {
  TempFolder temp;
  const fs::path package = temp.path() / "update.zip";
  GetParam().make(package);
  const fs::path folder = temp.path() / "extract";
  fs::create_directories(folder);

  auto extracted = extract_package(package, folder);
  ASSERT_FALSE(extracted.ok());
  EXPECT_EQ(extracted.error(), GetParam().message);
  for (const auto& item : fs::directory_iterator(temp.path())) {
    EXPECT_TRUE(item.path() == package || item.path() == folder) << item.path();
  }
}

std::function<void(const fs::path&)> package_with(std::vector<ZipItem> items) {
  return [items](const fs::path& package) { testing::write_zip(package, items); };
}

INSTANTIATE_TEST_SUITE_P(
    Packages, ExtractBrokenPackage,
    ::testing::Values(
        BrokenPackage{"parent_escape", package_with({{"ok.txt", "1"}, {"../evil.dll", "x"}}),
                      "Update package contains an invalid path"},
        BrokenPackage{"drive", package_with({{"ok.txt", "1"}, {"C:/x.dll", "x"}}),
                      "Update package contains an invalid path"},
        BrokenPackage{"root", package_with({{"ok.txt", "1"}, {"/x.dll", "x"}}),
                      "Update package contains an invalid path"},
        BrokenPackage{"checksum_mismatch",
                      [](const fs::path& package) {
                        testing::write_zip(package, {{"data.bin", "STORED-CONTENT", {}, true}});
                        flip_stored_content(package, "STORED-CONTENT");
                      },
                      "Failed to extract update file: CRC error"},
        BrokenPackage{"truncated",
                      [](const fs::path& package) {
                        testing::write_zip(package, {{"data.bin", std::string(5000, 'x')}});
                        fs::resize_file(package, fs::file_size(package) / 2);
                      },
                      "Failed to read update package ZIP: Not a zip archive"},
        BrokenPackage{"not_a_zip",
                      [](const fs::path& package) { testing::write_file(package, "plain text"); },
                      "Failed to read update package ZIP: Not a zip archive"},
        BrokenPackage{"missing", [](const fs::path&) {},
                      "Failed to open update package: No such file or directory"}),
    [](const ::testing::TestParamInfo<BrokenPackage>& info) { return info.param.label; });

TEST(ExtractPackage, RefusesEntriesThatAreNeitherStoredNorDeflated) {
  if (!zip_compression_method_supported(ZIP_CM_BZIP2, 1)) GTEST_SKIP() << "no bzip2 in libzip";
  TempFolder temp;
  const fs::path package = temp.path() / "update.zip";
  testing::write_zip(package, {{"data.bin", "content"}});
  zip_t* archive = zip_open(package.c_str(), 0, nullptr);
  ASSERT_NE(archive, nullptr);
  zip_set_file_compression(archive, 0, ZIP_CM_BZIP2, 0);
  ASSERT_EQ(zip_close(archive), 0);

  auto extracted = extract_package(package, temp.path() / "extract");
  ASSERT_FALSE(extracted.ok());
  EXPECT_EQ(extracted.error(), "Failed to read ZIP entry: Compression method not supported");
}

}  // namespace
}  // namespace updater
