// The launcher's update folder on Windows: "launcher-updates" in the user's temporary folder,
// created when missing, and the downloaded package written into it byte for byte.
#include "updater/update_folder.hpp"

#include <gtest/gtest.h>
#include <windows.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "windows_test_support.hpp"

namespace launcher {
namespace {

namespace fs = std::filesystem;
using namespace windows_testing;

fs::path system_temp_folder() {
  wchar_t buffer[MAX_PATH + 1];
  const DWORD size = GetTempPathW(MAX_PATH + 1, buffer);
  return fs::path(std::wstring(buffer, size));
}

void write_package_file(const fs::path& file, const std::string& content) {
  std::FILE* stream = create_package_file(file);
  ASSERT_NE(stream, nullptr) << utf8(file);
  EXPECT_EQ(std::fwrite(content.data(), 1, content.size(), stream), content.size());
  EXPECT_EQ(std::fclose(stream), 0);
}

TEST(WindowsUpdateFolder, IsCreatedInTheTemporaryFolderAndHoldsTheDownloadedPackage) {
  const fs::path expected = system_temp_folder() / "launcher-updates";
  std::error_code ignored;
  fs::remove_all(expected, ignored);

  // Missing first, then present with a longer package from before in it. The package's bytes
  // arrive as they are: no line end is widened and no end-of-file mark ends it.
  const char first[] = "PK\3\4 first\r\nline\n\x1a\0tail\n\n";
  const std::string packages[] = {std::string(first, sizeof first - 1), "\n\x1a\r"};
  for (const std::string& content : packages) {
    SCOPED_TRACE(content.size());
    auto folder = private_update_folder("com.greyhollows.launcher");
    ASSERT_TRUE(folder) << folder.error();
    EXPECT_EQ(fs::weakly_canonical(*folder), fs::weakly_canonical(expected));
    ASSERT_TRUE(fs::is_directory(*folder));
    const fs::path package = *folder / "launcher-update.zip";
    write_package_file(package, content);
    EXPECT_EQ(read_file(package), content);
  }
  fs::remove_all(expected, ignored);
}

// The launcher writes the record of a handover through the folder that private_update_folder
// makes and looks for it at start in update_folder_path: one folder, and the look creates nothing.
TEST(WindowsUpdateFolder, TheFolderLookedInAtStartIsTheOneTheHandoverIsWrittenTo) {
  TempFolder temp;
  const TemporaryFolderAt pointed(temp.path());
  const char* const identifier = "com.greyhollows.launcher";

  const auto looked_in = update_folder_path(identifier);
  ASSERT_TRUE(looked_in);
  EXPECT_FALSE(fs::exists(*looked_in));
  auto written_to = private_update_folder(identifier);
  ASSERT_TRUE(written_to) << written_to.error();
  EXPECT_EQ(written_to->lexically_normal(), looked_in->lexically_normal());
  EXPECT_EQ(fs::weakly_canonical(*written_to),
            fs::weakly_canonical(temp.path() / "launcher-updates"));
  EXPECT_TRUE(fs::is_directory(*looked_in));
}

// A package left under the download's name may be another name of a file elsewhere: the new
// package takes the name alone, and the other file keeps its bytes. (A folder of its own: the
// test above empties the update folder while it runs.)
TEST(WindowsUpdateFolder, ANewPackageNeverWritesThroughAnotherNameOfItsFile) {
  TempFolder temp;
  const fs::path elsewhere = temp.path() / "elsewhere.txt";
  const fs::path package = temp.path() / "launcher-update.zip";
  {
    std::FILE* other = _wfopen(elsewhere.c_str(), L"wb");
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(std::fputs("keep me", other), 0);
    EXPECT_EQ(std::fclose(other), 0);
  }
  ASSERT_TRUE(CreateHardLinkW(package.c_str(), elsewhere.c_str(), nullptr));

  write_package_file(package, "PK new package");
  EXPECT_EQ(read_file(package), "PK new package");
  EXPECT_EQ(read_file(elsewhere), "keep me");
}

}  // namespace
}  // namespace launcher
