// The apply and the repack on a disk that fills up at every step in turn: each run ends with
// the client either at its old level, byte for byte, or at its new one, and a failure names
// the disk's own cause.
#include <gtest/gtest.h>

#include <map>

#include "game/client_archive.hpp"
#include "game/local_patch_manifest.hpp"
#include "game/patch_apply.hpp"
#include "game/repack.hpp"
#include "game/tests/client_fixture.hpp"
#include "game/tests/small_disk.hpp"
#include "lib/sha256.hpp"

namespace launcher {
namespace {

namespace fs = std::filesystem;
using testing::name_in_pack;
using testing::SmallDisk;

constexpr std::uint64_t kPage = 4096;
constexpr std::uint64_t kDiskSize = 1 << 20;
constexpr const char* kNoSpace = "No space left on device";

const std::string kA = name_in_pack(2, "a");
const std::string kB = name_in_pack(2, "b");
const std::string kC = name_in_pack(5, "c");
const std::string kNew = name_in_pack(7, "new");

// Every file of the folder with its length and digest (short enough to print on a failure).
std::map<std::string, std::string> snapshot(const fs::path& folder) {
  std::map<std::string, std::string> files;
  for (const auto& name : testing::folder_names(folder)) {
    const std::string bytes = testing::read_file(folder / name);
    files[name] = std::to_string(bytes.size()) + " " + sha256_bytes_hex(bytes).substr(0, 12);
  }
  return files;
}

class FullDisk : public ::testing::Test {
 protected:
  // A client at level 3 on a fresh small disk, and a patch that changes an entry of the same
  // size and appends to three packs. False when no tmpfs can be mounted here.
  bool prepare() {
    disk_.reset();
    disk_ = std::make_unique<SmallDisk>(kDiskSize);
    if (!disk_->mounted()) return false;
    files_.clear();
    patched_.clear();
    EXPECT_TRUE(write_game_client(client(), {{kA, std::string(5000, 'a')},
                                             {kB, std::string(4000, 'b')},
                                             {kC, std::string(3000, 'c')}})
                    .ok());
    current_.patch_version = 3;
    current_.applied_patches = {3};
    stage(kA, std::string(9000, 'A'));
    stage(kB, std::string(4000, 'B'));
    stage(kC, std::string(3500, 'C'));
    stage(kNew, std::string(6000, 'N'));
    return true;
  }

  fs::path client() const { return disk_->path() / "client"; }

  void stage(const std::string& entry, const std::string& content) {
    const std::string key = "f" + std::to_string(files_.size());
    testing::write_file(stage_.path() / key, content);
    files_.push_back(LauncherPatchFile{key, entry, entry, "", "zstd", content.size(),
                                       sha256_bytes_hex(content), 0, ""});
    patched_[entry] = content;
  }

  Result<void> apply() {
    return apply_staged_patch_files(client(), stage_.path(), "k", current_, 5, files_, nullptr);
  }

  void expect_patched() {
    for (const auto& [entry, content] : patched_) {
      auto read = read_client_entry(client(), entry);
      ASSERT_TRUE(read.ok()) << read.error();
      EXPECT_EQ(*read, content) << entry;
    }
    auto record = read_local_patch_manifest(client(), "k");
    ASSERT_TRUE(record.ok());
    EXPECT_EQ(record->patch_version, 5u);
  }

  std::unique_ptr<SmallDisk> disk_;
  TempFolder stage_;
  LocalPatchManifest current_ = LocalPatchManifest::clean("k");
  std::vector<LauncherPatchFile> files_;
  std::map<std::string, std::string> patched_;
};

TEST_F(FullDisk, AnApplyThatRunsOutOfSpaceAtAnyStepLeavesTheClientAsItWas) {
  bool failed_once = false;
  for (std::uint64_t pages = 0; pages <= 16; ++pages) {
    SCOPED_TRACE(std::to_string(pages) + " pages free");
    if (!prepare()) GTEST_SKIP() << "no right to mount a tmpfs here";
    const auto before = snapshot(client());
    disk_->leave_free(pages * kPage);
    auto applied = apply();
    if (applied) {
      expect_patched();
    } else {
      failed_once = true;
      EXPECT_NE(applied.error().find(kNoSpace), std::string::npos) << applied.error();
      EXPECT_EQ(snapshot(client()), before);
      // With space again the same patch goes in: the player is not stuck.
      fs::remove(disk_->path() / "filler");
      ASSERT_TRUE(apply().ok());
      expect_patched();
    }
  }
  EXPECT_TRUE(failed_once);
}

TEST_F(FullDisk, ARepackThatRunsOutOfSpaceAtAnyStepLeavesTheClientWholeAndNothingOfItsOwn) {
  bool failed_once = false;
  for (std::uint64_t pages = 0; pages <= 12; ++pages) {
    SCOPED_TRACE(std::to_string(pages) + " pages free");
    if (!prepare()) GTEST_SKIP() << "no right to mount a tmpfs here";
    ASSERT_TRUE(apply().ok());
    const auto before = snapshot(client());
    disk_->leave_free(pages * kPage);
    auto repacked = repack_client_data_files(nullptr, client());
    expect_patched();
    if (repacked) {
      EXPECT_LT(fs::file_size(client() / "data.002"), 5000u + 9000u);
    } else {
      failed_once = true;
      EXPECT_NE(repacked.error().find(kNoSpace), std::string::npos) << repacked.error();
      EXPECT_EQ(snapshot(client()), before);
    }
  }
  EXPECT_TRUE(failed_once);
}

}  // namespace
}  // namespace launcher
