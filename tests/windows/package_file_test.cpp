// The update package on Windows: held open by the updater with write sharing denied, so that no
// other process can overwrite it or rename another file over it while the install reads it.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

#include "test_package.hpp"
#include "updater/extract_package.hpp"
#include "windows_test_support.hpp"

namespace updater {
namespace {

namespace fs = std::filesystem;
using namespace windows_testing;

TEST(WindowsPackageFile, AnotherProcessCannotReplaceThePackageWhileTheUpdaterHoldsIt) {
  for (const char* how : {"write", "rename"}) {
    SCOPED_TRACE(how);
    TempFolder temp;
    const fs::path package = temp.path() / "package.upd";
    write_package(package, {{"data.txt", "new data"}, {"sub/more.txt", "more"}});
    std::optional<PackageFile> opened;
    {
      auto result = open_package(package);
      ASSERT_TRUE(result) << result.error();
      opened.emplace(std::move(*result));
    }

    EXPECT_EQ(run_helper("replace_file.exe", {how, utf8(package)}), 1);
    // Every attempt reads the package from the start, as it was when opened.
    for (int attempt = 1; attempt <= 2; ++attempt) {
      const fs::path folder = temp.path() / ("attempt-" + std::to_string(attempt));
      auto extracted = extract_package(*opened, folder);
      ASSERT_TRUE(extracted) << extracted.error();
      EXPECT_EQ(read_file(folder / "data.txt"), "new data");
      EXPECT_EQ(read_file(folder / "sub" / "more.txt"), "more");
    }

    // The helper can replace it once the updater lets go.
    opened.reset();
    EXPECT_EQ(run_helper("replace_file.exe", {how, utf8(package)}), 0);
    EXPECT_EQ(read_file(package), "replaced");
  }
}

TEST(WindowsPackageFile, AMissingPackageFailsWithTheSystemsText) {
  TempFolder temp;
  auto opened = open_package(temp.path() / "missing.upd");
  ASSERT_FALSE(opened);
  EXPECT_TRUE(opened.error().starts_with("Failed to open update package: ")) << opened.error();
  EXPECT_GT(opened.error().size(), std::string("Failed to open update package: ").size());
}

}  // namespace
}  // namespace updater
