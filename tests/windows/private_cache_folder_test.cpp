// The launcher's own folders in the cache on Windows (the staged patch files): below the
// account's temporary folder, created when missing, whatever characters the names hold.
#include "platform/private_cache_folder.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "windows_test_support.hpp"

namespace launcher {
namespace {

namespace fs = std::filesystem;
using namespace windows_testing;

const char* const kAppFolder = "greyhollows-launcher";

// A staging folder's shape: a digest of the client folder's path, then the target level.
fs::path stage_below() {
  return fs::path("patches") / std::string(64, 'a') / utf8_path("12 \xE2\x9C\x93");
}

TEST(WindowsPrivateCacheFolder, IsBelowTheTemporaryFolderAndCreatedOnlyWhenAskedFor) {
  TempFolder temp;
  const fs::path account_temp = temp.path() / utf8_path("Temp \xD0\x96");
  fs::create_directories(account_temp);
  const TemporaryFolderAt pointed(account_temp);
  const fs::path expected = account_temp / kAppFolder / stage_below();

  auto path = cache_folder_path(kAppFolder, stage_below());
  ASSERT_TRUE(path);
  EXPECT_EQ(path->lexically_normal(), expected.lexically_normal());
  EXPECT_FALSE(fs::exists(account_temp / kAppFolder));

  // Missing first, then present with a staged file from before in it, which stays.
  for (int call = 1; call <= 2; ++call) {
    SCOPED_TRACE(call);
    auto folder = private_cache_folder("Folder", kAppFolder, stage_below());
    ASSERT_TRUE(folder) << folder.error();
    EXPECT_EQ(folder->lexically_normal(), expected.lexically_normal());
    ASSERT_TRUE(fs::is_directory(expected));
    if (call == 1) write_file(expected / "data.000", "staged");
    EXPECT_EQ(read_file(expected / "data.000"), "staged");
  }
}

TEST(WindowsPrivateCacheFolder, AFileInThePlaceOfAFolderFailsWithTheSystemsText) {
  TempFolder temp;
  const TemporaryFolderAt pointed(temp.path());
  write_file(temp.path() / kAppFolder, "not a folder");
  auto folder = private_cache_folder("Folder", kAppFolder, stage_below());
  ASSERT_FALSE(folder);
  EXPECT_FALSE(folder.error().empty());
  EXPECT_EQ(read_file(temp.path() / kAppFolder), "not a folder");
}

}  // namespace
}  // namespace launcher
