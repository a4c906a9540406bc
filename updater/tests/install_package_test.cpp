// One install attempt over a real install folder.
#include "updater/install_package.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mount.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/process_start.hpp"
#include "test_support.hpp"

namespace updater {
namespace {

namespace fs = std::filesystem;
using testing::TempFolder;
using testing::ZipItem;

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

std::vector<std::string> names_in(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& item : fs::directory_iterator(folder)) {
    names.push_back(item.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// Which folder sits on the small disk.
enum class SmallFolder { install, extraction };

class InstallOnASmallDisk : public ::testing::TestWithParam<SmallFolder> {};

TEST_P(InstallOnASmallDisk, IsRefusedBeforeAnythingIsWrittenAndNamesTheCause) {
  TempFolder temp;
  const fs::path install = temp.path() / "install";
  const fs::path extraction = temp.path() / "extract";
  const fs::path small = GetParam() == SmallFolder::install ? install : extraction;
  SmallDisk disk(small, "2m");
  if (!disk.mounted()) GTEST_SKIP() << "cannot mount a small disk here: " << disk.refusal();
  fs::create_directories(install);
  fs::create_directories(extraction);
  const std::string old_launcher(1200 * 1024, 'o');
  testing::write_file(install / "launcher", old_launcher);
  fs::permissions(install / "launcher", fs::perms::owner_all);
  const fs::path package = temp.path() / "update.zip";
  // Fits on the disk alone, but not beside the old launcher; a few bytes packed.
  const std::uint64_t unpacked = 2300 * 1024;
  testing::write_zip(package, {{"launcher", std::string(1500 * 1024, 'n'), 0755},
                               {"data/zeros.bin", std::string(800 * 1024, '\0')}});
  const InstallInputs inputs{package, install, install / "launcher", extraction,
                             install / "updater.log"};
  // Its block is taken already: the attempt's log line changes no free space.
  testing::write_file(inputs.log, "an earlier run\n");
  const std::uint64_t free = fs::space(small).available;

  PackageState state;
  auto installed = install_package(inputs, state);
  ASSERT_FALSE(installed.ok());
  EXPECT_EQ(installed.error(), "Update package does not fit: " + small.string() + " has " +
                                   std::to_string(free) + " bytes free, " +
                                   std::to_string(unpacked) + " needed");
  EXPECT_TRUE(state.refused());
  EXPECT_TRUE(testing::read_file(install / "launcher") == old_launcher);
  EXPECT_EQ(fs::status(install / "launcher").permissions(), fs::perms::owner_all);
  EXPECT_EQ(names_in(install), (std::vector<std::string>{"launcher", "updater.log"}));
  EXPECT_TRUE(fs::is_empty(extraction));
}

INSTANTIATE_TEST_SUITE_P(Folders, InstallOnASmallDisk,
                         ::testing::Values(SmallFolder::install, SmallFolder::extraction),
                         [](const ::testing::TestParamInfo<SmallFolder>& info) {
                           return info.param == SmallFolder::install ? "install_folder"
                                                                     : "extraction_folder";
                         });

TEST(InstallPackage, ABusyLauncherFailsTheAttemptBeforeAnyFileIsReplaced) {
  TempFolder temp;
  const fs::path install = temp.path() / "install";
  const fs::path extraction = temp.path() / "extract";
  fs::create_directories(extraction);
  const fs::path launcher = install / "launcher";
  std::vector<ZipItem> items = {{"launcher", testing::read_file(UPDATER_STAND_IN) + "new", 0755}};
  // Many files beside the launcher: whatever order the walk takes, some come before it.
  for (int i = 0; i < 30; ++i) {
    const std::string name = "file-" + std::to_string(i) + ".txt";
    testing::write_file(install / name, "old");
    items.push_back({name, "new"});
  }
  fs::copy_file(UPDATER_STAND_IN, launcher);
  const fs::path package = temp.path() / "update.zip";
  testing::write_zip(package, items);
  // Held until killed below: the release file is never made.
  const fs::path never_released = temp.path() / "let-go";
  auto running =
      launcher::start_process(launcher, {"--hold-until", never_released.string()}, install);
  ASSERT_TRUE(running.ok()) << running.error();
  ASSERT_TRUE(testing::wait_until([&] { return fs::exists(install / "launcher-starts.txt"); }));

  PackageState state;
  auto installed =
      install_package({package, install, launcher, extraction, install / "updater.log"}, state);
  ::kill(static_cast<pid_t>(*running), SIGKILL);
  ASSERT_FALSE(installed.ok());
  EXPECT_EQ(installed.error(),
            "Failed to remove old file " + launcher.string() + ": Text file busy");
  EXPECT_FALSE(state.refused());
  for (const auto& item : fs::directory_iterator(install)) {
    const std::string name = item.path().filename().string();
    if (name.starts_with("file-")) {
      EXPECT_EQ(testing::read_file(item.path()), "old") << name;
    } else {
      EXPECT_TRUE(name == "launcher" || name == "launcher-starts.txt" || name == "updater.log")
          << name;
    }
  }
}

}  // namespace
}  // namespace updater
