#include "game/patch_apply.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <span>

#include "../../tests/support/recording_app.hpp"
#include "game/sha256_digest.hpp"
#include "game/tests/client_fixture.hpp"
#include "kxfile/file.hpp"

namespace launcher {
namespace {

namespace fs = std::filesystem;
using launcher::TempFolder;
using testing::name_in_pack;
using testing::read_file;
using testing::write_file;

class PatchApply : public testing::ClientFixture {
 protected:
  // Stages `content` and describes it the way the patch list does.
  LauncherPatchFile staged(const std::string& target_entry, const std::string& content,
                           std::string original_path = "") {
    const std::string key = "file" + std::to_string(next_key_++);
    write_file(stage_.path() / key, content);
    if (original_path.empty()) original_path = target_entry;
    return LauncherPatchFile{
        key, original_path, target_entry, "", "zstd", content.size(), sha256_bytes_hex(content), 0,
        ""};
  }

  Result<void> apply(const std::vector<LauncherPatchFile>& files,
                     const LocalPatchManifest& current = LocalPatchManifest::clean("k"),
                     AppHandle* app = nullptr) {
    return apply_staged_patch_files(client(), stage_.path(), "k", current, 5, files, app);
  }

  TempFolder stage_;
  int next_key_ = 0;
};

const std::string kA = name_in_pack(2, "a");
const std::string kB = name_in_pack(2, "b");
const std::string kC = name_in_pack(5, "c");

TEST_F(PatchApply, SameSizeOverwritesInPlaceOtherSizesAppend) {
  struct Case {
    std::string content;
    bool in_place;
  };
  for (const Case& c :
       {Case{"AAAA", true}, Case{"AAAAAAA", false}, Case{"AAAAA", false}, Case{"AAA", false}}) {
    SCOPED_TRACE(c.content);
    build_client({{kA, "aaaa"}, {kB, "bbbbbb"}});
    const std::uint64_t pack_size = fs::file_size(at("data.002"));
    ASSERT_TRUE(apply({staged(kA, c.content)}).ok());

    const kxfile::IndexFile record = index()[0];
    EXPECT_EQ(record.offset, c.in_place ? 0u : pack_size);
    EXPECT_EQ(record.size, c.content.size());
    EXPECT_EQ(fs::file_size(at("data.002")), c.in_place ? pack_size : pack_size + c.content.size());
    EXPECT_EQ(entry(kA), c.content);
    EXPECT_EQ(entry(kB), "bbbbbb");
  }
}

TEST_F(PatchApply, NewEntriesAreAppendedToIndexAndPack) {
  build_client({{kA, "aaaa"}});
  const std::string fresh = name_in_pack(2, "new");
  ASSERT_TRUE(apply({staged(fresh, "fresh")}).ok());
  const auto records = index();
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[1].name, fresh);
  EXPECT_EQ(records[1].offset, 4u);
  EXPECT_EQ(entry(fresh), "fresh");
}

TEST_F(PatchApply, AMissingPackIsCreatedAndTheNewEntryStartsAtZero) {
  build_client({{kA, "aaaa"}});
  fs::remove(at("data.005"));
  ASSERT_TRUE(apply({staged(kC, "cc")}).ok());
  EXPECT_EQ(index()[1].offset, 0u);
  EXPECT_EQ(read_file(at("data.005")).size(), 2u);
  EXPECT_EQ(entry(kC), "cc");
}

TEST_F(PatchApply, NameOf255BytesIsAcceptedAnd256Refused) {
  build_client({{kA, "aaaa"}});
  ASSERT_TRUE(apply({staged(std::string(255, 'n'), "x", "long.txt")}).ok());
  EXPECT_EQ(index().back().name, std::string(255, 'n'));

  const auto before = snapshot();
  auto refused = apply({staged(std::string(256, 'n'), "x", "longer.txt")});
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(),
            "Patch target longer.txt (" + std::string(256, 'n') + ") is too long for data.000.");
  EXPECT_EQ(snapshot(), before);
}

TEST_F(PatchApply, TargetsDifferingOnlyInCaseAreDuplicatesAndNothingIsOpened) {
  build_client({{kA, "aaaa"}});
  const auto before = snapshot();
  auto refused = apply({staged("Ui/X.txt", "1"), staged("ui/x.TXT", "2")});
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(), "Patch list contains duplicate target entry ui/x.TXT.");
  EXPECT_EQ(snapshot(), before);
}

TEST_F(PatchApply, MatchingIsExactSoOtherCaseBecomesANewEntry) {
  build_client({{"ui/x.txt", "old"}});
  ASSERT_TRUE(apply({staged("UI/X.txt", "new")}).ok());
  const auto records = index();
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[1].name, "UI/X.txt");
  EXPECT_EQ(entry("ui/x.txt"), "old");
}

TEST_F(PatchApply, AnIndexNameGivenTwiceHasItsLaterRecordReplaced) {
  build_client({{kA, "first"}, {kA, "other"}});
  ASSERT_TRUE(apply({staged(kA, "patch")}).ok());
  const auto records = index();
  EXPECT_EQ(records[0].offset, 0u);
  EXPECT_EQ(records[1].offset, 5u);
  std::string pack = read_file(at("data.002"));
  std::string first = pack.substr(0, 5);
  kxfile::cipher(std::span<char>(first.data(), first.size()));
  EXPECT_EQ(first, "first");
  EXPECT_EQ(entry(kA), "patch");
}

TEST_F(PatchApply, ANameThatIsNotUtf8IsMatchedByItsTextForm) {
  build_client({{"ui/\xFF.txt", "old"}, {kA, "aaaa"}});
  ASSERT_TRUE(apply({staged("ui/\xEF\xBF\xBD.txt", "newer", "ui/odd.txt")}).ok());
  const auto records = index();
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].name, "ui/\xFF.txt");
  EXPECT_EQ(records[0].size, 5u);
}

TEST_F(PatchApply, ContentIsStoredPlainOrEncipheredByTheOriginalPath) {
  struct Case {
    std::string original_path;
    bool plain;
  };
  for (const Case& c :
       {Case{"UI/BUTTON.DDS", true}, Case{"notes.dds.txt", false}, Case{"tex/a.tga", true}}) {
    SCOPED_TRACE(c.original_path);
    build_client({{kA, "aaaa"}});
    auto applied = apply({staged(kC, "content", c.original_path)});
    ASSERT_TRUE(applied.ok()) << applied.error();
    std::string expected = "content";
    if (!c.plain) kxfile::cipher(std::span<char>(expected.data(), expected.size()));
    EXPECT_EQ(read_file(at("data.005")), expected);
  }
}

TEST_F(PatchApply, StagedContentIsCheckedAgainstSizeAndDigest) {
  build_client({{kA, "aaaa"}});
  LauncherPatchFile loose = staged(kA, "good");
  loose.sha256 = "  " + sha256_bytes_hex("good") + "\n";
  for (char& c : loose.sha256) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  EXPECT_TRUE(apply({loose}).ok());

  build_client({{kA, "aaaa"}});
  fs::remove(at("data.00C"));
  const auto before = snapshot();
  LauncherPatchFile wrong_size = staged(kA, "good");
  wrong_size.size = 5;
  EXPECT_EQ(apply({wrong_size}).error(),
            "Staged patch file " + kA + " size mismatch: expected 5 bytes, got 4 bytes.");
  LauncherPatchFile wrong_digest = staged(kA, "good");
  wrong_digest.sha256 = sha256_bytes_hex("evil");
  EXPECT_EQ(apply({wrong_digest}).error(),
            "Staged patch file " + kA + " failed SHA-256 verification.");
  LauncherPatchFile missing = staged(kA, "good");
  fs::remove(stage_.path() / missing.file_key);
  EXPECT_EQ(apply({missing}).error(), "Failed to read staged patch file " +
                                          (stage_.path() / missing.file_key).string() +
                                          ": No such file or directory");
  EXPECT_EQ(snapshot(), before);
}

TEST_F(PatchApply, FailureInTheSecondPackGroupCutsTheFirstBackAndKeepsTheOldIndexAndRecord) {
  build_client({{kA, "aaaa"}, {kC, "cccc"}});
  write_file(at("data.00C"), "old record");
  const std::string index_before = read_file(at("data.000"));
  const std::string pack_before = read_file(at("data.002"));
  fs::remove(at("data.005"));
  fs::create_directory(at("data.005"));

  auto failed = apply({staged(kA, "AAAAAA"), staged(kC, "CC")});
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error(),
            "Failed to open patch target " + at("data.005").string() + ": Is a directory");
  EXPECT_EQ(read_file(at("data.002")), pack_before);  // the first group's append is gone again
  EXPECT_EQ(read_file(at("data.000")), index_before);
  EXPECT_EQ(read_file(at("data.00C")), "old record");
  for (const auto& name : testing::folder_names(client())) {
    EXPECT_EQ(name.find(".bak"), std::string::npos) << name;
    EXPECT_EQ(name.find(".tmp"), std::string::npos) << name;
  }
}

TEST_F(PatchApply, SuccessRecordsTheLevelAndReportsProgress) {
  build_client({{kA, "aaaa"}, {kC, "cccc"}});
  LocalPatchManifest current = LocalPatchManifest::clean("k");
  current.patch_version = 3;
  current.applied_patches = {3, 1, 3};
  testing::RecordingApp app;

  ASSERT_TRUE(apply({staged(kC, "CCCC"), staged(kA, "A"), staged(kB, "BB")}, current, &app).ok());

  auto record = read_local_patch_manifest(client(), "k");
  ASSERT_TRUE(record.ok());
  EXPECT_EQ(record->patch_version, 5u);
  EXPECT_EQ(record->applied_patches, (std::vector<std::uint32_t>{1, 3, 5}));
  EXPECT_EQ(testing::folder_names(client()),
            (std::set<std::string>{"RErudu.exe", "data.000", "data.001", "data.002", "data.003",
                                   "data.004", "data.005", "data.006", "data.007", "data.008",
                                   "data.00C"}));

  // Pack 2 first (its files in original-path order), then pack 5; byte counts run across.
  const auto events = app.events();
  ASSERT_EQ(events.size(), 4u);
  const std::vector<std::tuple<std::string, int, int, int, int>> expected = {
      {kA, 0, 2, 1, 1}, {kB, 1, 2, 2, 3}, {kC, 0, 1, 4, 7}};
  for (std::size_t i = 0; i < expected.size(); ++i) {
    const auto payload = nlohmann::json::parse(events[i].payload);
    const auto& [path, file_index, file_count, current_bytes, so_far] = expected[i];
    EXPECT_EQ(events[i].name, "game-patch-progress");
    EXPECT_EQ(payload["stage"], "applying");
    EXPECT_EQ(payload["message"], "Applying " + path);
    EXPECT_EQ(payload["currentFile"], path);
    EXPECT_EQ(payload["fileIndex"], file_index);
    EXPECT_EQ(payload["fileCount"], file_count);
    EXPECT_EQ(payload["currentDownloaded"], current_bytes);
    EXPECT_EQ(payload["totalDownloaded"], so_far);
    EXPECT_EQ(payload["total"], 7);
  }
  const auto applied = nlohmann::json::parse(events[3].payload);
  EXPECT_EQ(applied, nlohmann::json::parse(R"({"stage":"applied","message":"Applied patch 5.",
      "fileKey":"","currentFile":"Patch applied","fileIndex":2,"fileCount":3,
      "currentDownloaded":1,"currentTotal":1,"totalDownloaded":7,"total":7})"));
}

TEST_F(PatchApply, AnEmptyListTouchesNothingAndReportsNothing) {
  testing::RecordingApp app;
  EXPECT_TRUE(apply_patch_files_from_list(client() / "absent", "k", LocalPatchManifest::clean("k"),
                                          5, {}, &app)
                  .ok());
  EXPECT_TRUE(app.events().empty());
  EXPECT_TRUE(testing::folder_names(client()).empty());
}

}  // namespace
}  // namespace launcher
