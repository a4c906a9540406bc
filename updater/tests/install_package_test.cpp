// One install attempt over a real install folder.
#include "updater/install_package.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mount.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <regex>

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
  // `options` as tmpfs takes them: "size=2m", "nr_inodes=16".
  SmallDisk(const fs::path& folder, const char* options) : folder_(folder) {
    // The mount point must exist before mount is called.
    fs::create_directories(folder);
    // Mounting takes privileges the test user may lack. A failure is kept rather than thrown, so
    // that a test can skip itself and print the reason.
    mounted_ = ::mount("tmpfs", folder.c_str(), "tmpfs", 0, options) == 0;
    if (!mounted_) refusal_ = std::strerror(errno);
  }
  // With a copy, two destructors would each unmount the folder.
  SmallDisk(const SmallDisk&) = delete;
  SmallDisk& operator=(const SmallDisk&) = delete;
  ~SmallDisk() {
    // MNT_DETACH takes the mount out of the tree even if a file on it is still open. The object is
    // declared after its TempFolder in the tests, so it is destroyed first and the folder is an
    // ordinary one again by then.
    if (mounted_) ::umount2(folder_.c_str(), MNT_DETACH);
  }
  bool mounted() const { return mounted_; }
  const std::string& refusal() const { return refusal_; }

 private:
  fs::path folder_;
  bool mounted_ = false;
  std::string refusal_;
};

// Everything below `folder`, as paths relative to it; folders end with "/".
std::vector<std::string> names_in(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& item : fs::recursive_directory_iterator(folder)) {
    names.push_back(item.path().lexically_relative(folder).string() +
                    (item.is_directory() ? "/" : ""));
  }
  // Directory iteration has no fixed order, so sorting makes two listings comparable. A folder m
  // holding a.txt gives {"m/", "m/a.txt"}.
  std::sort(names.begin(), names.end());
  return names;
}

// Which folders sit on the small disk, and its size.
struct SmallDiskCase {
  // Becomes part of the test's name, so it is limited to letters, digits and underscores and must
  // differ between cases.
  const char* label;
  bool install_on_it;
  bool extraction_on_it;
  const char* options;
};

class InstallOnASmallDisk : public ::testing::TestWithParam<SmallDiskCase> {};

TEST_P(InstallOnASmallDisk, IsRefusedBeforeAnythingIsWrittenAndNamesTheCause) {
  TempFolder temp;
  const fs::path small = temp.path() / "disk";
  const fs::path install = (GetParam().install_on_it ? small : temp.path()) / "install";
  const fs::path extraction = (GetParam().extraction_on_it ? small : temp.path()) / "extract";
  // The mount comes before the folders are made; mounted afterwards, it would hide them.
  SmallDisk disk(small, GetParam().options);
  if (!disk.mounted()) GTEST_SKIP() << "cannot mount a small disk here: " << disk.refusal();
  fs::create_directories(install);
  fs::create_directories(extraction);
  const std::string old_launcher(1200 * 1024, 'o');
  testing::write_file(install / "launcher", old_launcher);
  // A mode of 0700 differs from the 0755 in the package, so the check at the end would notice a
  // refused attempt that had already touched the launcher.
  fs::permissions(install / "launcher", fs::perms::owner_all);
  const fs::path package = temp.path() / "update.zip";
  // More than a 2 MiB disk holds; on the 4 MiB disk, room for one copy beside the old launcher
  // but not for two. A few bytes packed. The folder data/ has no entry but takes a block too.
  const std::uint64_t unpacked = 2300 * 1024 + 4096;
  // On one disk the extracted copy and the installed copy add up. One copy is 1500 KiB + 800 KiB +
  // one 4 KiB block = 2,359,296 bytes, so 4,718,592 are needed, more than the whole 4 MiB
  // (4,194,304). With the old launcher's 1200 KiB taken off, one copy alone would still fit.
  const bool one_disk = GetParam().install_on_it && GetParam().extraction_on_it;
  // When both folders are on the small disk, the message names the install folder.
  const fs::path named = GetParam().install_on_it ? install : extraction;
  testing::write_zip(package, {{"launcher", std::string(1500 * 1024, 'n'), 0755},
                               {"data/zeros.bin", std::string(800 * 1024, '\0')}});
  const InstallInputs inputs{package, install, install / "launcher", extraction,
                             install / "updater.log"};
  // Its block is taken already: the attempt's log line changes no free space.
  testing::write_file(inputs.log, "an earlier run\n");
  // Measured after the old launcher and the log are written and before the attempt, because the
  // message must quote exactly this number.
  const std::uint64_t free = fs::space(small).available;

  PackageState state;
  auto installed = install_package(inputs, state);
  ASSERT_FALSE(installed.ok());
  EXPECT_EQ(installed.error(), "Update package does not fit: " + named.string() + " has " +
                                   std::to_string(free) + " bytes free, " +
                                   std::to_string(one_disk ? 2 * unpacked : unpacked) + " needed");
  // refused() marks a verdict on the package, unlike a failure that leaves the next attempt free
  // to try again.
  EXPECT_TRUE(state.refused());
  // Comparing inside EXPECT_TRUE keeps a mismatch from printing more than a megabyte of text.
  EXPECT_TRUE(testing::read_file(install / "launcher") == old_launcher);
  EXPECT_EQ(fs::status(install / "launcher").permissions(), fs::perms::owner_all);
  EXPECT_EQ(names_in(install), (std::vector<std::string>{"launcher", "updater.log"}));
  EXPECT_TRUE(fs::is_empty(extraction));
}

INSTANTIATE_TEST_SUITE_P(
    Folders, InstallOnASmallDisk,
    ::testing::Values(SmallDiskCase{"install_folder", true, false, "size=2m"},
                      SmallDiskCase{"extraction_folder", false, true, "size=2m"},
                      SmallDiskCase{"both_folders_each_with_room_alone", true, true, "size=4m"}),
    [](const ::testing::TestParamInfo<SmallDiskCase>& info) { return info.param.label; });

// An install folder that holds a runnable launcher, an empty extraction folder, and where the
// package goes.
struct Folders {
  // The members are initialized before this body runs, so the paths can be used here.
  Folders() {
    fs::create_directories(install);
    fs::create_directories(extraction);
    fs::copy_file(UPDATER_STAND_IN, launcher);
  }
  InstallInputs inputs() const {
    return {package, install, launcher, extraction, install / "updater.log"};
  }

  // Must stay the first member: members are initialized in declaration order, and the paths below
  // are built from temp.path().
  TempFolder temp;
  const fs::path install = temp.path() / "install";
  const fs::path extraction = temp.path() / "extract";
  const fs::path launcher = install / "launcher";
  const fs::path package = temp.path() / "update.zip";
};

TEST(InstallPackage, ManySmallFilesAreCountedByTheBlocksTheyTake) {
  const Folders folders;
  const fs::path& install = folders.install;
  std::vector<ZipItem> items;
  // Each file holds one byte but takes a 4096-byte block. Counted by content, two copies need
  // about 40,000 bytes and would pass; counted by blocks, they need 2 * 20,001 * 4096 =
  // 163,848,192 bytes against 31,457,280 free.
  for (int i = 0; i < 20000; ++i) items.push_back({"data/" + std::to_string(i) + ".txt", "x"});
  testing::write_zip(folders.package, items);
  // Both folders on one 30 MiB disk of 4 KiB blocks: far more than the 40,000 bytes the files
  // hold twice, far less than the 20,001 blocks each copy takes (the folder data/ has no entry
  // but takes its block too).
  const std::uint64_t free = 30 << 20;
  InstallInputs inputs = folders.inputs();
  // Replaces the reading of the real disk, so the result does not depend on the machine. Both
  // folders report the same disk number, 1, which makes the two copies add up. The lambda holds
  // free by reference, so free must outlive the attempt.
  inputs.read_disk = [&](const fs::path& folder) -> launcher::Result<Disk> {
    return Disk{folder, free, 1, 4096, std::nullopt};
  };

  PackageState state;
  auto installed = install_package(inputs, state);
  ASSERT_FALSE(installed.ok());
  EXPECT_EQ(installed.error(), "Update package does not fit: " + install.string() + " has " +
                                   std::to_string(free) + " bytes free, " +
                                   std::to_string(2 * 20001 * 4096) + " needed");
  EXPECT_TRUE(state.refused());
  EXPECT_EQ(names_in(install), (std::vector<std::string>{"launcher", "updater.log"}));
  EXPECT_TRUE(fs::is_empty(folders.extraction));
}

// How many files and folders the disks let this user make; the package needs 6 on each disk.
struct InodeCase {
  const char* label;
  // Decides whether both folders report the same disk number, and so whether the needs of the two
  // copies are added: 12 inodes on one disk, 6 on each of two.
  bool one_disk;
  // No value means that the disk reports no inode count, in which case none is checked.
  std::optional<std::uint64_t> install_inodes;
  std::optional<std::uint64_t> extraction_inodes;
  // Empty when the package installs; "{install}" and "{extraction}" stand for the folders.
  std::string refusal;
};

class InstallCountsInodes : public ::testing::TestWithParam<InodeCase> {};

TEST_P(InstallCountsInodes, RefusesBeforeAnythingIsWrittenWhereTheDiskHasTooFew) {
  const Folders folders;
  const fs::path& install = folders.install;
  const fs::path& extraction = folders.extraction;
  // Three files, a folder entry that comes after its files, and the two folders the paths imply
  // without an entry of their own.
  testing::write_zip(folders.package,
                     {{"m/n/o/a.txt", "a"}, {"m/n/o/b.txt", "b"}, {"m/c.txt", "c"}, {"m/n/", ""}});
  InstallInputs inputs = folders.inputs();
  const InodeCase& disks = GetParam();
  inputs.read_disk = [&](const fs::path& folder) -> launcher::Result<Disk> {
    // A folder other than the install folder is taken to be the extraction folder. The comparison
    // is by path, so it relies on the attempt passing the folder as it stands in the inputs.
    const bool is_install = folder == install;
    // A tebibyte free keeps the byte check from refusing first, leaving inodes as the one thing
    // that can run short.
    return Disk{folder, std::uint64_t{1} << 40, disks.one_disk || is_install ? 1u : 2u, 4096,
                is_install ? disks.install_inodes : disks.extraction_inodes};
  };
  const auto before = names_in(install);

  PackageState state;
  auto installed = install_package(inputs, state);
  if (disks.refusal.empty()) {
    ASSERT_TRUE(installed.ok()) << installed.error();
    EXPECT_EQ(testing::read_file(install / "m" / "n" / "o" / "b.txt"), "b");
    // The launcher was started as a separate process; waiting for its file lets it finish its work
    // in the folder before the test ends.
    EXPECT_TRUE(testing::wait_until([&] { return fs::exists(install / "launcher-starts.txt"); }));
    return;
  }
  // The braces are escaped because a regular expression would otherwise read them as a repeat
  // count.
  std::string refusal =
      std::regex_replace(disks.refusal, std::regex("\\{install\\}"), install.string());
  refusal = std::regex_replace(refusal, std::regex("\\{extraction\\}"), extraction.string());
  ASSERT_FALSE(installed.ok());
  EXPECT_EQ(installed.error(), refusal);
  EXPECT_TRUE(state.refused());
  auto after = names_in(install);
  // The attempt creates the log itself, so it is not in the listing taken before.
  std::erase(after, "updater.log");
  EXPECT_EQ(after, before);
  EXPECT_TRUE(fs::is_empty(extraction));
}

// The cases sit on both sides of each limit: 11 and 12 inodes on one disk, 5 and 6 on separate
// disks. With separate disks the folder whose disk is short is named, and the other has 100 so
// that it cannot be the cause.
INSTANTIATE_TEST_SUITE_P(
    Disks, InstallCountsInodes,
    ::testing::Values(
        InodeCase{"one_disk_one_short", true, 11, 11,
                  "Update package does not fit: {install} has 11 free inodes, 12 needed"},
        InodeCase{"one_disk_with_just_enough", true, 12, 12, ""},
        InodeCase{"extraction_disk_one_short", false, 100, 5,
                  "Update package does not fit: {extraction} has 5 free inodes, 6 needed"},
        InodeCase{"install_disk_one_short", false, 5, 100,
                  "Update package does not fit: {install} has 5 free inodes, 6 needed"},
        InodeCase{"two_disks_with_just_enough", false, 6, 6, ""},
        InodeCase{"disks_that_count_no_inodes", false, std::nullopt, std::nullopt, ""}),
    [](const ::testing::TestParamInfo<InodeCase>& info) { return info.param.label; });

// A disk that fills up while the attempt writes, its free space and inodes not known before.
struct FillingDiskCase {
  const char* label;
  const char* options;
  // With the first folder already there, the attempt may remove just the folders below it that it
  // made itself.
  bool first_folder_there_before;
};

class AnAttemptThatRunsOutOfRoom : public ::testing::TestWithParam<FillingDiskCase> {};

TEST_P(AnAttemptThatRunsOutOfRoom, RemovesTheFoldersItMadeAndLeavesTheInstallFolderAsItWas) {
  TempFolder temp;
  const fs::path install = temp.path() / "disk" / "install";
  const fs::path extraction = temp.path() / "extract";
  // Only the install folder lies on the small disk. Extraction has ordinary room, so the failure
  // comes while files are copied into the install.
  SmallDisk disk(temp.path() / "disk", GetParam().options);
  if (!disk.mounted()) GTEST_SKIP() << "cannot mount a small disk here: " << disk.refusal();
  fs::create_directories(install);
  fs::create_directories(extraction);
  testing::write_file(install / "launcher", "old launcher");
  // The log exists beforehand, so it is in both listings and needs no further inode on a disk that
  // is about to run out of them.
  testing::write_file(install / "updater.log", "an earlier run\n");
  if (GetParam().first_folder_there_before) fs::create_directories(install / "m");
  std::vector<ZipItem> items;
  // Forty files of 64 KiB overrun either limit: 16 inodes are fewer than 40 files, and 1 MiB holds
  // at most 16 such files of the 2,560 KiB in the package.
  for (int i = 0; i < 40; ++i) {
    items.push_back({"m/n/o/" + std::to_string(i) + ".bin", std::string(64 * 1024, 'x')});
  }
  const fs::path package = temp.path() / "update.zip";
  testing::write_zip(package, items);
  InstallInputs inputs{package, install, install / "launcher", extraction, install / "updater.log"};
  // Reports plenty of bytes and no inode count, so the check made in advance passes and the disk
  // fills up during the writes.
  inputs.read_disk = [&](const fs::path& folder) -> launcher::Result<Disk> {
    return Disk{folder, std::uint64_t{1} << 40, folder == install ? 1u : 2u, 4096, std::nullopt};
  };
  const auto before = names_in(install);

  PackageState state;
  auto installed = install_package(inputs, state);
  ASSERT_FALSE(installed.ok());
  const std::string failure = installed.error();
  // The number of the file is left out because it depends on the order of the walk and on how much
  // fits before the disk is full.
  EXPECT_TRUE(failure.starts_with("Failed to copy update file " + (install / "m/n/o/").string()))
      << failure;
  EXPECT_TRUE(failure.ends_with(": No space left on device")) << failure;
  // A full disk says nothing against the package, so a later attempt may still install it.
  EXPECT_FALSE(state.refused());
  // The listing includes folders, so an empty m/n/ or m/n/o/ left behind would show here, as would
  // the loss of an m/ that was there before.
  EXPECT_EQ(names_in(install), before);
  EXPECT_EQ(testing::read_file(install / "launcher"), "old launcher");
}

INSTANTIATE_TEST_SUITE_P(
    Disks, AnAttemptThatRunsOutOfRoom,
    ::testing::Values(FillingDiskCase{"out_of_inodes", "nr_inodes=16", false},
                      FillingDiskCase{"out_of_bytes", "size=1m", false},
                      FillingDiskCase{"out_of_inodes_below_a_folder_of_the_install", "nr_inodes=16",
                                      true}),
    [](const ::testing::TestParamInfo<FillingDiskCase>& info) { return info.param.label; });

TEST(InstallPackage, FreeSpaceThatCannotBeReadFailsTheAttemptAloneAndTheNextOneInstalls) {
  TempFolder temp;
  const fs::path install = temp.path() / "install";
  const fs::path extraction = temp.path() / "extract";  // not there yet: its space is unknown
  fs::create_directories(install);
  const fs::path launcher = install / "launcher";
  fs::copy_file(UPDATER_STAND_IN, launcher);
  const fs::path package = temp.path() / "update.zip";
  testing::write_zip(package, {{"data/readme.txt", "new"}});
  const InstallInputs inputs{package, install, launcher, extraction, install / "updater.log"};

  // The same state goes through both attempts, which shows that the first failure leaves nothing
  // in it that blocks the second.
  PackageState state;
  auto first = install_package(inputs, state);
  ASSERT_FALSE(first.ok());
  EXPECT_EQ(first.error(),
            "Failed to read free space of " + extraction.string() + ": No such file or directory");
  EXPECT_FALSE(state.refused());
  // Free space is read before anything is installed, so the failed attempt leaves no data folder.
  EXPECT_FALSE(fs::exists(install / "data"));

  // Creating the folder is all that changes between the attempts; the package and the inputs stay
  // the same.
  fs::create_directories(extraction);
  auto second = install_package(inputs, state);
  ASSERT_TRUE(second.ok()) << second.error();
  EXPECT_EQ(testing::read_file(install / "data" / "readme.txt"), "new");
  EXPECT_TRUE(testing::wait_until([&] { return fs::exists(install / "launcher-starts.txt"); }));
}

TEST(InstallPackage, ABusyLauncherFailsTheAttemptBeforeAnyFileIsReplaced) {
  TempFolder temp;
  const fs::path install = temp.path() / "install";
  const fs::path extraction = temp.path() / "extract";
  fs::create_directories(extraction);
  const fs::path launcher = install / "launcher";
  // The added "new" makes the packaged launcher differ from the one in place.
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
  // Linux refuses to open a running program's file for writing, with "Text file busy". The process
  // keeps the launcher in that state throughout the attempt.
  auto running =
      launcher::start_process(launcher, {"--hold-until", never_released.string()}, install);
  ASSERT_TRUE(running.ok()) << running.error();
  // The file is written by the launcher's own code, so once it exists the program is surely
  // running and its file is busy. Without the wait, the attempt could come too early.
  ASSERT_TRUE(testing::wait_until([&] { return fs::exists(install / "launcher-starts.txt"); }));

  PackageState state;
  auto installed =
      install_package({package, install, launcher, extraction, install / "updater.log"}, state);
  ::kill(static_cast<pid_t>(*running), SIGKILL);
  // The process is killed before this check because a failing ASSERT leaves the test at once and
  // would leave the process running.
  ASSERT_FALSE(installed.ok());
  EXPECT_EQ(installed.error(),
            "Failed to remove old file " + launcher.string() + ": Text file busy");
  EXPECT_FALSE(state.refused());
  // The walk covers the whole folder, so besides old contents in each "file-" entry it also shows
  // that no temporary or half-installed file was left behind. The three other names allowed are
  // the launcher, its start record and the log.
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
