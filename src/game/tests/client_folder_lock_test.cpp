// The folder lock's rule, on every system: one job at a time; a check settles the folder only
// when no job runs, never beside another settle, and never makes a job fail.
#include "game/client_folder_lock.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <thread>
#include <vector>

#include "game/test_temp_folder.hpp"

namespace launcher {

struct ClientFolderLockTestAccess {
  static Result<ClientFolderLock> take(const std::filesystem::path& client_folder,
                                       ClientFolderLock::Settle settle) {
    return ClientFolderLock::take(client_folder, settle);
  }
  static Result<void> settle_when_idle(const std::filesystem::path& client_folder,
                                       ClientFolderLock::Settle settle) {
    return ClientFolderLock::settle_when_idle(client_folder, settle);
  }
};

namespace {

using Access = ClientFolderLockTestAccess;

// What the settles saw; a settle is a plain function, so the record is too. A settle that runs
// beside another settle or beside a running job counts as an overlap.
std::atomic<int> settles{0};
std::atomic<int> settling{0};
std::atomic<bool> job_running{false};
std::atomic<int> overlaps{0};

Result<void> record_settle(const std::filesystem::path&) {
  ++settles;
  if (++settling > 1 || job_running) ++overlaps;
  // Gives a settle that should not run now the chance to arrive while this one runs.
  for (int i = 0; i < 20; ++i) std::this_thread::yield();
  if (job_running) ++overlaps;
  --settling;
  return {};
}

void reset_record() {
  settles = 0;
  settling = 0;
  job_running = false;
  overlaps = 0;
}

TEST(ClientFolderLock, ChecksSettleNeitherBesideAJobNorBesideEachOtherAndMakeNoJobFail) {
  TempFolder folder;
  reset_record();
  std::atomic<bool> jobs_done{false};
  std::atomic<int> check_failures{0};
  std::vector<std::thread> checks;
  for (int i = 0; i < 6; ++i) {
    checks.emplace_back([&] {
      while (!jobs_done) {
        if (!Access::settle_when_idle(folder.path(), record_settle)) ++check_failures;
      }
    });
  }
  int job_failures = 0;
  std::string first_failure;
  for (int job = 0; job < 250; ++job) {
    auto lock = Access::take(folder.path(), record_settle);
    if (!lock) {
      if (job_failures++ == 0) first_failure = lock.error();
      continue;
    }
    job_running = true;
    for (int i = 0; i < 20; ++i) std::this_thread::yield();
    job_running = false;
  }
  jobs_done = true;
  for (auto& check : checks) check.join();
  EXPECT_EQ(job_failures, 0) << first_failure;
  EXPECT_EQ(check_failures, 0);
  EXPECT_EQ(overlaps, 0);
  EXPECT_GE(settles, 250);
}

TEST(ClientFolderLock, ASecondJobIsRefusedWhileTheFirstRunsAndTheCheckSettlesOnlyAfterIt) {
  TempFolder temp;
  // Outside every ANSI code page: on Windows the lock file opens by its wide name.
  const std::filesystem::path folder = temp.path() / std::filesystem::path(u8"client \u2713");
  std::filesystem::create_directories(folder);
  reset_record();
  auto first = Access::take(folder, record_settle);
  ASSERT_TRUE(first.ok()) << first.error();
  EXPECT_EQ(settles, 1);
  EXPECT_TRUE(std::filesystem::exists(folder / kClientFolderLockName));
  auto second = Access::take(folder, record_settle);
  ASSERT_FALSE(second.ok());
  EXPECT_EQ(second.error(),
            "Another download, patch or repack is already running in the client "
            "folder " +
                folder.string() + ". Try again when it has finished.");
  EXPECT_FALSE(ClientFolderLock::acquire(folder).ok());
  // The running job settled the folder itself: the check leaves it alone and does not fail.
  EXPECT_TRUE(Access::settle_when_idle(folder, record_settle).ok());
  EXPECT_EQ(settles, 1);

  // A moved lock is still held; the lock ends with its last owner.
  ClientFolderLock moved = std::move(*first);
  EXPECT_FALSE(ClientFolderLock::acquire(folder).ok());
  EXPECT_TRUE(Access::settle_when_idle(folder, record_settle).ok());
  EXPECT_EQ(settles, 1);
  moved = ClientFolderLock();
  EXPECT_TRUE(Access::settle_when_idle(folder, record_settle).ok());
  EXPECT_EQ(settles, 2);
  EXPECT_TRUE(Access::take(folder, record_settle).ok());
  EXPECT_EQ(settles, 3);
  EXPECT_EQ(overlaps, 0);
}

}  // namespace
}  // namespace launcher
