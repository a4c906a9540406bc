#include "game/client_folder_lock.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "game/test_temp_folder.hpp"

namespace launcher {

struct ClientFolderLockTestAccess {
  static Result<void> settle_when_idle(const std::filesystem::path& client_folder,
                                       ClientFolderLock::Settle settle) {
    return ClientFolderLock::settle_when_idle(client_folder, settle);
  }
};

namespace {

// The settles the lock ran; a settle is a plain function, so the record is too.
std::atomic<int> settles{0};
Result<void> record_settle(const std::filesystem::path&) {
  ++settles;
  return {};
}

TEST(ClientFolderLock, ChecksSettlingBesideJobsNeverMakeAJobFail) {
  TempFolder folder;
  std::atomic<bool> jobs_done{false};
  std::atomic<int> check_failures{0};
  std::vector<std::thread> checks;
  for (int i = 0; i < 6; ++i) {
    checks.emplace_back([&] {
      while (!jobs_done) {
        if (!settle_client_folder_when_idle(folder.path())) ++check_failures;
      }
    });
  }
  int job_failures = 0;
  std::string first_failure;
  for (int job = 0; job < 250; ++job) {
    auto lock = begin_client_folder_job(folder.path());
    if (!lock && job_failures++ == 0) first_failure = lock.error();
  }
  jobs_done = true;
  for (auto& check : checks) check.join();
  EXPECT_EQ(job_failures, 0) << first_failure;
  EXPECT_EQ(check_failures, 0);
}

TEST(ClientFolderLock, ASecondJobIsRefusedWhileTheFirstRunsAndTheCheckSettlesOnlyAfterIt) {
  TempFolder folder;
  settles = 0;
  auto first = begin_client_folder_job(folder.path());
  ASSERT_TRUE(first.ok()) << first.error();
  auto second = begin_client_folder_job(folder.path());
  ASSERT_FALSE(second.ok());
  EXPECT_EQ(second.error(),
            "Another download, patch or repack is already running in the client "
            "folder " +
                folder.path().string() + ". Try again when it has finished.");
  // The running job settled the folder itself: the check leaves it alone and does not fail.
  EXPECT_TRUE(ClientFolderLockTestAccess::settle_when_idle(folder.path(), record_settle).ok());
  EXPECT_EQ(settles, 0);
  first = ClientFolderLock();
  EXPECT_TRUE(ClientFolderLockTestAccess::settle_when_idle(folder.path(), record_settle).ok());
  EXPECT_EQ(settles, 1);
  EXPECT_TRUE(begin_client_folder_job(folder.path()).ok());
}

}  // namespace
}  // namespace launcher
