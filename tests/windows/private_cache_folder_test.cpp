// The launcher's own folders in the cache on Windows (the staged patch files): below the
// account's temporary folder, created when missing, whatever characters the names hold.
#include "platform/private_cache_folder.hpp"

#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <optional>
#include <string>

#include "windows_test_support.hpp"

namespace launcher {
namespace {

namespace fs = std::filesystem;
using namespace windows_testing;

const char* const kAppFolder = "greyhollows-launcher";

// Points the account's temporary folder (Windows reads TMP first) at `folder` for a test, so that
// the test neither sees nor leaves anything in the real one.
class TemporaryFolderAt {
 public:
  explicit TemporaryFolderAt(const fs::path& folder) {
    std::wstring value(32768, L'\0');
    const DWORD size =
        GetEnvironmentVariableW(L"TMP", value.data(), static_cast<DWORD>(value.size()));
    if (size > 0) saved_ = value.substr(0, size);
    SetEnvironmentVariableW(L"TMP", folder.c_str());
  }
  ~TemporaryFolderAt() { SetEnvironmentVariableW(L"TMP", saved_ ? saved_->c_str() : nullptr); }
  TemporaryFolderAt(const TemporaryFolderAt&) = delete;
  TemporaryFolderAt& operator=(const TemporaryFolderAt&) = delete;

 private:
  std::optional<std::wstring> saved_;
};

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
