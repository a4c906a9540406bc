// One install attempt over a real install folder.
#include "updater/install_package.hpp"

#include <gtest/gtest.h>
#include <sys/mount.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "test_support.hpp"

namespace updater {
namespace {

namespace fs = std::filesystem;
using testing::TempFolder;

// A small memory file system mounted over a folder for the life of the object.
class SmallDisk {
 public:
  SmallDisk(const fs::path& folder, const char* size) : folder_(folder) {
    fs::create_directories(folder);
    const std::string options = std::string("size=") + size;
    mounted_ = ::mount("tmpfs", folder.c_str(), "tmpfs", 0, options.c_str()) == 0;
    if (!mounted_) refusal_ = std::strerror(errno);
  }
  SmallDisk(const SmallDisk&) = delete;
  SmallDisk& operator=(const SmallDisk&) = delete;
  ~SmallDisk() {
    if (mounted_) ::umount2(folder_.c_str(), MNT_DETACH);
  }
  bool mounted() const { return mounted_; }
  const std::string& refusal() const { return refusal_; }

 private:
  fs::path folder_;
  bool mounted_ = false;
  std::string refusal_;
};

TEST(InstallPackage, AFullDiskLeavesTheOldLauncherWholeAndNamesTheCause) {
  TempFolder temp;
  const fs::path install = temp.path() / "install";
  SmallDisk disk(install, "2m");
  if (!disk.mounted()) GTEST_SKIP() << "cannot mount a small disk here: " << disk.refusal();
  const std::string old_launcher(1200 * 1024, 'o');
  testing::write_file(install / "launcher", old_launcher);
  fs::permissions(install / "launcher", fs::perms::owner_all);
  const fs::path package = temp.path() / "update.zip";
  // Fits on the disk alone, but not beside the old launcher.
  testing::write_zip(package, {{"launcher", std::string(1500 * 1024, 'n'), 0755, true}});
  const fs::path extraction = temp.path() / "extract";
  fs::create_directories(extraction);
  const InstallInputs inputs{package, install, install / "launcher", extraction,
                             install / "updater.log"};

  std::optional<PackageFile> opened;
  auto installed = install_package(inputs, opened);
  ASSERT_FALSE(installed.ok());
  EXPECT_EQ(installed.error(), "Failed to copy update file " + (install / "launcher").string() +
                                   ": No space left on device");
  EXPECT_TRUE(testing::read_file(install / "launcher") == old_launcher);
  EXPECT_EQ(fs::status(install / "launcher").permissions(), fs::perms::owner_all);
  std::vector<std::string> left;
  for (const auto& item : fs::directory_iterator(install)) {
    left.push_back(item.path().filename().string());
  }
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"launcher", "updater.log"}));
}

}  // namespace
}  // namespace updater
