// The install folder's update lock under Windows: one holder at a time, and a holder that passes
// it on to a process it starts leaves that process holding it without a gap.
#include "updater/install_lock.hpp"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/process_start.hpp"
#include "windows_test_support.hpp"

namespace launcher {
namespace {

namespace fs = std::filesystem;
using windows_testing::helper_program;
using windows_testing::read_file;
using windows_testing::TempFolder;
using windows_testing::utf8;
using windows_testing::wait_until;
using windows_testing::write_file;

// Whether another process could take the lock of `folder` now.
bool free_to_take(const fs::path& folder) {
  auto taken = InstallLock::take(folder);
  return taken.ok() && taken->has_value();
}

TEST(WindowsInstallLock, HasOneHolderAtATime) {
  TempFolder temp;
  auto first = InstallLock::take(temp.path());
  ASSERT_TRUE(first.ok()) << first.error();
  ASSERT_TRUE(first->has_value());
  EXPECT_FALSE(free_to_take(temp.path()));
  (*first)->release();
  EXPECT_TRUE(free_to_take(temp.path()));
}

// The starter lets go of its own handle at once; the started process keeps the lock until it
// ends, and only then can another take it.
TEST(WindowsInstallLock, PassedOnIsHeldByTheStartedProcessAlone) {
  TempFolder temp;
  const fs::path report = temp.path() / "report.txt";
  const fs::path release = temp.path() / "release";
  auto lock = InstallLock::take(temp.path());
  ASSERT_TRUE(lock.ok() && lock->has_value());
  auto started = start_process(helper_program("hold_install_lock.exe"),
                               {utf8(temp.path()), utf8(report), utf8(release)}, std::nullopt,
                               (*lock)->to_pass_on());
  ASSERT_TRUE(started.ok()) << started.error();
  (*lock)->release();
  ASSERT_TRUE(wait_until([&] { return read_file(report) == "held"; })) << read_file(report);
  EXPECT_FALSE(free_to_take(temp.path()));
  write_file(release, "");
  EXPECT_TRUE(wait_until([&] { return free_to_take(temp.path()); }));
}

// A lock passed on for another folder, or a handle that is no lock, is not taken over.
TEST(WindowsInstallLock, PassedOnForAnotherFolderIsNotTakenOver) {
  TempFolder temp;
  const fs::path other = temp.path() / "other";
  fs::create_directories(other);
  const fs::path report = temp.path() / "report.txt";
  const fs::path release = temp.path() / "release";
  write_file(release, "");
  auto lock = InstallLock::take(other);
  ASSERT_TRUE(lock.ok() && lock->has_value());
  auto started = start_process(helper_program("hold_install_lock.exe"),
                               {utf8(temp.path()), utf8(report), utf8(release)}, std::nullopt,
                               (*lock)->to_pass_on());
  ASSERT_TRUE(started.ok()) << started.error();
  EXPECT_TRUE(wait_until([&] { return read_file(report) == "none"; })) << read_file(report);
}

}  // namespace
}  // namespace launcher
