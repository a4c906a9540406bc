/*
 * Runs the patch apply on small clients and checks the index, packs, entries and level record it
 * leaves. A test builds a client, stages content with its size and digest, applies it as level 5
 * and reads the folder back. The later tests stop the apply at a numbered file operation, then let
 * the settle step use the undo record to reach one whole level. Snapshots taken before the apply
 * or before the settle serve as the measure of an untouched client.
 */
#include "game/patch_apply.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <span>

#include "../../tests/support/recording_app.hpp"
#include "game/client_folder_settle.hpp"
#include "game/patch_undo.hpp"
#include "game/sha256_digest.hpp"
#include "game/tests/client_fixture.hpp"
#include "game/tests/failing_file_ops.hpp"
#include "game/tests/record_damage.hpp"
#include "kxfile/file.hpp"
#include "lib/text_excerpt.hpp"

namespace launcher {
namespace {

namespace fs = std::filesystem;
using launcher::TempFolder;
using testing::name_in_pack;
using testing::read_file;
using testing::write_file;

// The tests build a client first and then call apply with descriptions from staged, which must be
// made before the apply reads the stage folder.
class PatchApply : public testing::ClientFixture {
 protected:
  // Stages `content` and describes it the way the patch list does.
  LauncherPatchFile staged(const std::string& target_entry, const std::string& content,
                           std::string original_path = "") {
    // A fresh key for each call keeps two staged contents apart even when they are meant for the
    // same entry.
    const std::string key = "file" + std::to_string(next_key_++);
    write_file(stage_.path() / key, content);
    // The original path is what messages name and what decides whether content is enciphered, so
    // tests can set it apart from the target entry.
    if (original_path.empty()) original_path = target_entry;
    // Size and digest come from the real content, so the checks pass unless a test alters the
    // description afterwards.
    return LauncherPatchFile{
        key, original_path, target_entry, "", "zstd", content.size(), sha256_bytes_hex(content), 0,
        ""};
  }

  // The new level is 5 in each call. Passing other file operations lets a test make a chosen step
  // fail or stop the run there.
  Result<void> apply(const std::vector<LauncherPatchFile>& files,
                     const LocalPatchManifest& current = LocalPatchManifest::clean("k"),
                     AppHandle* app = nullptr, FileOps& ops = real_file_ops()) {
    return apply_staged_patch_files(client(), stage_.path(), "k", current, 5, files, app, ops);
  }

  // Kept apart from the client, so staged files do not appear among the client's own.
  TempFolder stage_;
  int next_key_ = 0;
};

// Two names in pack 2 and one in pack 5 give a patch two pack groups, one of which can hold
// several files.
const std::string kA = name_in_pack(2, "a");
const std::string kB = name_in_pack(2, "b");
const std::string kC = name_in_pack(5, "c");

// The four contents replace 4 bytes with 4, 7, 5 and 3, covering equal, longer and shorter.
TEST_F(PatchApply, EveryFileIsAppendedSoTheBytesItReplacesStayUntilTheRepack) {
  // The same size too: writing over the old bytes would change the client before its new
  // index is in place.
  for (const std::string content : {"AAAA", "AAAAAAA", "AAAAA", "AAA"}) {
    SCOPED_TRACE(content);
    build_client({{kA, "aaaa"}, {kB, "bbbbbb"}});
    const std::string pack_before = read_file(at("data.002"));
    ASSERT_TRUE(apply({staged(kA, content)}).ok());

    // The index record keeps its place and gets a new offset. Pack 2 held 4 + 6 = 10 bytes, so the
    // content starts at 10; with seven bytes the pack grows to 17.
    const kxfile::IndexFile record = index()[0];
    EXPECT_EQ(record.offset, pack_before.size());
    EXPECT_EQ(record.size, content.size());
    EXPECT_EQ(read_file(at("data.002")).substr(0, pack_before.size()), pack_before);
    EXPECT_EQ(fs::file_size(at("data.002")), pack_before.size() + content.size());
    EXPECT_EQ(entry(kA), content);
    EXPECT_EQ(entry(kB), "bbbbbb");
  }
}

// The new record goes behind the existing one, and its offset is the old pack length, the 4 bytes
// of "aaaa".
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
  // Without the pack there is no old length to append after, so the apply must create the file and
  // count from 0.
  fs::remove(at("data.005"));
  ASSERT_TRUE(apply({staged(kC, "cc")}).ok());
  EXPECT_EQ(index()[1].offset, 0u);
  EXPECT_EQ(read_file(at("data.005")).size(), 2u);
  EXPECT_EQ(entry(kC), "cc");
}

// The limit applies to the target entry, not to the original path, which is short in both calls.
TEST_F(PatchApply, NameOf255BytesIsAcceptedAnd256Refused) {
  build_client({{kA, "aaaa"}});
  ASSERT_TRUE(apply({staged(std::string(255, 'n'), "x", "long.txt")}).ok());
  EXPECT_EQ(index().back().name, std::string(255, 'n'));

  // Taken after the accepted apply, so the refusal must leave the already patched client as it
  // stands.
  const auto before = snapshot();
  auto refused = apply({staged(std::string(256, 'n'), "x", "longer.txt")});
  ASSERT_FALSE(refused.ok());
  // The message shortens the long name through excerpt but gives the original path in full.
  EXPECT_EQ(refused.error(), "Patch target longer.txt (" + excerpt(std::string(256, 'n')) +
                                 ") is too long for data.000.");
  EXPECT_EQ(snapshot(), before);
}

// The two names differ as bytes but are equal once case is ignored. The error names the second,
// where the clash is found, and the client must not have been changed by then.
TEST_F(PatchApply, TargetsDifferingOnlyInCaseAreDuplicatesAndNothingIsOpened) {
  build_client({{kA, "aaaa"}});
  const auto before = snapshot();
  auto refused = apply({staged("Ui/X.txt", "1"), staged("ui/x.TXT", "2")});
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(), "Patch list contains duplicate target entry ui/x.TXT.");
  EXPECT_EQ(snapshot(), before);
}

// The check for duplicates within a list ignores case, but the lookup in the index does not. An
// entry whose name differs in case is therefore added, and the old one stays readable.
TEST_F(PatchApply, MatchingIsExactSoOtherCaseBecomesANewEntry) {
  build_client({{"ui/x.txt", "old"}});
  ASSERT_TRUE(apply({staged("UI/X.txt", "new")}).ok());
  const auto records = index();
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[1].name, "UI/X.txt");
  EXPECT_EQ(entry("ui/x.txt"), "old");
}

// "first" lies at 0 and "other" at 5, so the patch is appended at 10. Reading by name gives the
// later record, so replacing the earlier one would leave the patch unseen.
TEST_F(PatchApply, AnIndexNameGivenTwiceHasItsLaterRecordReplaced) {
  build_client({{kA, "first"}, {kA, "other"}});
  ASSERT_TRUE(apply({staged(kA, "patch")}).ok());
  const auto records = index();
  EXPECT_EQ(records[0].offset, 0u);
  EXPECT_EQ(records[1].offset, 10u);
  std::string pack = read_file(at("data.002"));
  std::string first = pack.substr(0, 5);
  // Applying the cipher a second time restores the plain text, which shows that the earlier
  // record's bytes were not touched.
  kxfile::cipher(std::span<char>(first.data(), first.size()));
  EXPECT_EQ(first, "first");
  EXPECT_EQ(entry(kA), "patch");
}

// The byte FF is not valid UTF-8 and turns into the replacement character, EF BF BD, in text form.
// The patch target uses that form and must hit the first record instead of adding a third; the
// index keeps the raw name.
TEST_F(PatchApply, ANameThatIsNotUtf8IsMatchedByItsTextForm) {
  build_client({{"ui/\xFF.txt", "old"}, {kA, "aaaa"}});
  ASSERT_TRUE(apply({staged("ui/\xEF\xBF\xBD.txt", "newer", "ui/odd.txt")}).ok());
  const auto records = index();
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].name, "ui/\xFF.txt");
  EXPECT_EQ(records[0].size, 5u);
}

// The target is the same in each case, so the original path alone decides. Case is ignored, and
// the last extension counts: notes.dds.txt is enciphered although .dds occurs in it.
TEST_F(PatchApply, ContentIsStoredPlainOrEncipheredByTheOriginalPath) {
  struct Case {
    std::string original_path;
    bool plain;
  };
  for (const Case& c :
       {Case{"UI/BUTTON.DDS", true}, Case{"notes.dds.txt", false}, Case{"tex/a.tga", true}}) {
    SCOPED_TRACE(c.original_path);
    // Rebuilding empties pack 5 again, so the whole file can be compared with the one content.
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
  // Blanks around the digest and capital letters in it must not matter, since the list's spelling
  // may differ from the computed one.
  loose.sha256 = "  " + sha256_bytes_hex("good") + "\n";
  // The cast to unsigned char is needed because toupper is undefined for negative values.
  for (char& c : loose.sha256) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  EXPECT_TRUE(apply({loose}).ok());

  build_client({{kA, "aaaa"}});
  // The accepted apply above wrote this record. Removing it makes the refused runs start from a
  // client without one.
  fs::remove(at("data.00C"));
  const auto before = snapshot();
  LauncherPatchFile wrong_size = staged(kA, "good");
  // The staged file has 4 bytes. The size is reported as the cause although the digest would
  // match.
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
  // One snapshot covers the three refusals, so none of them may leave a trace.
  EXPECT_EQ(snapshot(), before);
}

// Packs are handled in number order, so pack 2 has already grown when pack 5 fails. The undo must
// therefore take back real work.
TEST_F(PatchApply, FailureInTheSecondPackGroupCutsTheFirstBackAndKeepsTheOldIndexAndRecord) {
  build_client({{kA, "aaaa"}, {kC, "cccc"}});
  write_file(at("data.00C"), "old record");
  const std::string index_before = read_file(at("data.000"));
  const std::string pack_before = read_file(at("data.002"));
  fs::remove(at("data.005"));
  // A folder under the pack's name makes opening it fail, whatever rights the test runs with.
  fs::create_directory(at("data.005"));

  auto failed = apply({staged(kA, "AAAAAA"), staged(kC, "CC")});
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error(),
            "Failed to open patch target " + at("data.005").string() + ": Is a directory");
  EXPECT_EQ(read_file(at("data.002")), pack_before);  // the first group's append is gone again
  EXPECT_EQ(read_file(at("data.000")), index_before);
  EXPECT_EQ(read_file(at("data.00C")), "old record");
  // Backups and successors made along the way must be gone too, or the next command would find a
  // patch to settle.
  for (const auto& name : testing::folder_names(client())) {
    EXPECT_EQ(name.find(".bak"), std::string::npos) << name;
    EXPECT_EQ(name.find(".tmp"), std::string::npos) << name;
  }
}

TEST_F(PatchApply, SuccessRecordsTheLevelAndReportsProgress) {
  build_client({{kA, "aaaa"}, {kC, "cccc"}});
  LocalPatchManifest current = LocalPatchManifest::clean("k");
  current.patch_version = 3;
  // Unsorted and with a repeat on purpose: the stored list must be sorted, free of duplicates and
  // extended by 5.
  current.applied_patches = {3, 1, 3};
  testing::RecordingApp app;

  // Staged as C, A, B, so the order of the events below comes from the apply and not from the
  // list.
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
  // One event for each of the three files and a closing one for the patch.
  ASSERT_EQ(events.size(), 4u);
  // The fields are path, index within the pack group, files in the group, bytes of this file and
  // bytes so far. The running total goes 1, 1 + 2 = 3, 3 + 4 = 7, while the index starts again at
  // 0 for pack 5.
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
  // The closing event counts over the whole patch: index 2 of 3 files, unlike the file events,
  // which count within one pack.
  EXPECT_EQ(applied, nlohmann::json::parse(R"({"stage":"applied","message":"Applied patch 5.",
      "fileKey":"","currentFile":"Patch applied","fileIndex":2,"fileCount":3,
      "currentDownloaded":1,"currentTotal":1,"totalDownloaded":7,"total":7})"));
}

// A patch with an entry of the same size beside one that grows and one that is new, on a client
// at level 3.
class ApplyCutShort : public PatchApply {
 protected:
  // Can be called again and again: each call stages new files under new keys, while the previous
  // client folder is cleared by the callers that need a fresh start.
  void build_level_three_client() {
    build_client({{kA, "aaaa"}, {kB, "bbbbbb"}, {kC, "cccc"}});
    LocalPatchManifest record = LocalPatchManifest::clean("k");
    record.patch_version = 3;
    record.applied_patches = {3};
    // The record is put in place by a rename, the same way the apply's caller-visible record is
    // stored, so reading it gives level 3.
    auto temp = write_local_patch_manifest_temp(client(), record);
    ASSERT_TRUE(temp.ok()) << temp.error();
    fs::rename(*temp, at("data.00C"));
    current_ = record;
    files_ = {staged(kA, "AAAA"), staged(kC, "CCCCCCC"), staged(name_in_pack(5, "new"), "NN")};
  }

  // The number of file operations of a whole apply of that patch.
  int operations_of_a_whole_apply() {
    build_level_three_client();
    // With both numbers 0 no operation fails or dies, because operations are numbered from 1; the
    // object merely counts.
    testing::DyingFileOps counting(0, 0);
    EXPECT_TRUE(apply(files_, current_, nullptr, counting).ok());
    // Clears what the trial run patched, so that the next build starts in an empty folder.
    fs::remove_all(client());
    fs::create_directories(client());
    return counting.calls();
  }

  // After the next command settled the folder: the client byte for byte as before, or every
  // entry patched at level 5; no backup, successor or undo record left either way.
  void expect_old_or_new_level(const std::map<std::string, std::string>& before) {
    // Settling stands for the next command. It must succeed before the level is read, as it may
    // still change the record.
    auto settled = settle_client_folder(client());
    ASSERT_TRUE(settled.ok()) << settled.error();
    auto record = read_local_patch_manifest(client(), "k");
    ASSERT_TRUE(record.ok());
    // The level found decides which state is demanded. Either is allowed, but a mixture of the two
    // fails.
    if (record->patch_version == 3) {
      EXPECT_EQ(snapshot(), before);
    } else {
      EXPECT_EQ(record->patch_version, 5u);
      EXPECT_EQ(entry(kA), "AAAA");
      EXPECT_EQ(entry(kB), "bbbbbb");
      EXPECT_EQ(entry(kC), "CCCCCCC");
      EXPECT_EQ(entry(name_in_pack(5, "new")), "NN");
      for (const auto& name : testing::folder_names(client())) {
        EXPECT_TRUE(!name.ends_with(".bak") && !name.ends_with(".tmp") &&
                    name.find("undo") == std::string::npos)
            << name;
      }
    }
  }

  // Every entry of level 3 or every one of level 5, whatever the packs keep beyond them; no
  // backup, successor or undo record left.
  void expect_one_level_whole() {
    // Looser than the check above: pack bytes are not compared, because a lost undo record may
    // leave an unused tail.
    auto level = read_local_patch_manifest(client(), "k");
    ASSERT_TRUE(level.ok());
    const bool patched = level->patch_version == 5;
    EXPECT_TRUE(patched || level->patch_version == 3) << level->patch_version;
    EXPECT_EQ(entry(kA), patched ? "AAAA" : "aaaa");
    EXPECT_EQ(entry(kB), "bbbbbb");
    EXPECT_EQ(entry(kC), patched ? "CCCCCCC" : "cccc");
    // Level 3 has three entries, and the patch adds one new name while replacing two, which makes
    // four.
    EXPECT_EQ(index().size(), patched ? 4u : 3u);
    for (const auto& name : testing::folder_names(client())) {
      EXPECT_TRUE(!name.ends_with(".bak") && !name.ends_with(".tmp") &&
                  name.find("undo") == std::string::npos)
          << name;
    }
  }

  // The folder as a kill at each file operation of the apply left it, where the kill left the
  // undo record.
  std::vector<std::pair<int, std::map<std::string, std::string>>> cuts_with_a_record() {
    // Each cut is kept as file contents in memory, so a test can restore it many times without
    // running the apply again.
    std::vector<std::pair<int, std::map<std::string, std::string>>> cuts;
    const int operations = operations_of_a_whole_apply();
    for (int die_at = 1; die_at <= operations; ++die_at) {
      build_level_three_client();
      testing::DyingFileOps dying(0, die_at);
      (void)apply(files_, current_, nullptr, dying);
      auto cut = snapshot();
      fs::remove_all(client());
      fs::create_directories(client());
      // Deaths before the undo record was written, or after it was removed, are dropped, since
      // there is no record to damage in them.
      if (cut.contains("data.000.patch.undo")) cuts.emplace_back(die_at, std::move(cut));
    }
    return cuts;
  }

  LocalPatchManifest current_ = LocalPatchManifest::clean("k");
  std::vector<LauncherPatchFile> files_;
};

TEST_F(ApplyCutShort, ADeathAtAnyFileOperationLeavesTheOldOrTheNewLevelAfterTheNextCommand) {
  const int operations = operations_of_a_whole_apply();
  // Guards against an empty loop, which would pass without testing anything.
  ASSERT_GT(operations, 4);
  for (int die_at = 1; die_at <= operations; ++die_at) {
    SCOPED_TRACE("dies at operation " + std::to_string(die_at));
    build_level_three_client();
    // The client is rebuilt for each death, so this must be taken anew, after the build and before
    // the apply.
    const auto before = snapshot();
    testing::DyingFileOps dying(0, die_at);
    (void)apply(files_, current_, nullptr, dying);
    expect_old_or_new_level(before);
    fs::remove_all(client());
    fs::create_directories(client());
  }
}

TEST_F(ApplyCutShort, AFailedStepWhoseUndoDiesIsUndoneByTheNextCommand) {
  const int operations = operations_of_a_whole_apply();
  for (int fail_at = 1; fail_at <= operations; ++fail_at) {
    // The death comes after the failure, while the apply is undoing its work. The upper bound is
    // one past a whole apply: with 10 operations, a failure at 10 still gets a death at 11, which
    // would otherwise have no pair.
    for (int die_at = fail_at + 1; die_at <= operations + 1; ++die_at) {
      SCOPED_TRACE("fails at " + std::to_string(fail_at) + ", dies at " + std::to_string(die_at));
      build_level_three_client();
      const auto before = snapshot();
      testing::DyingFileOps dying(fail_at, die_at);
      (void)apply(files_, current_, nullptr, dying);
      expect_old_or_new_level(before);
      fs::remove_all(client());
      fs::create_directories(client());
    }
  }
}

// The records are cut off, name a file that is no backup, lead out of the folder, name a pack the
// client lacks, or are just blanks. Pack 2 holds 10 bytes, so obeying "2:4" would lose the whole
// of kB.
TEST_F(ApplyCutShort, AnUndoRecordThatIsCutShortOrNamesOtherFilesUndoesNothingAndGoes) {
  const std::string header = "greyhollows-patch-undo 1\n";
  for (const std::string& record :
       {header + "packs 2:", header + "packs 2:4\nbackups RErudu.exe -\nend\n",
        header + "packs 2:4\nbackups ../data.000.1.bak -\nend\n", header + "packs 9:0\nend\n",
        header + std::string(5000, ' ')}) {
    SCOPED_TRACE(record.substr(0, 80));
    build_level_three_client();
    // Taken before the record is written, so equality also proves that the settle removed it.
    const auto before = snapshot();
    write_file(at("data.000.patch.undo"), record);
    auto settled = settle_client_folder(client());
    ASSERT_TRUE(settled.ok()) << settled.error();
    EXPECT_EQ(snapshot(), before);
  }
}

// Whatever became of the undo record, the next command keeps every entry of one level: the
// packs may keep the tail the apply appended, for the next repack to reclaim.
TEST_F(ApplyCutShort, ADamagedUndoRecordAtAnyCutPointLeavesTheOldOrTheNewLevelWhole) {
  // At least four cuts are demanded, so that the damage is tried at several stages of the apply.
  const auto cuts = cuts_with_a_record();
  EXPECT_GT(cuts.size(), 3u);
  for (const auto& [die_at, cut] : cuts) {
    for (const auto& [damage, bytes] : testing::damaged_versions(cut.at("data.000.patch.undo"))) {
      SCOPED_TRACE("dies at operation " + std::to_string(die_at) + ", record " + damage);
      // The settle changes the folder, so each damaged version needs the cut restored first.
      restore(cut);
      write_file(at("data.000.patch.undo"), bytes);
      auto settled = settle_client_folder(client());
      ASSERT_TRUE(settled.ok()) << settled.error();
      expect_one_level_whole();
      // Ends at the first failing combination, whose trace names it, instead of repeating the
      // failure for many others.
      if (::testing::Test::HasFailure()) return;
    }
  }
}

// Anything but a plain file at the record's name is a damaged record: a link that leads nowhere
// is not taken for no record, neither a pipe nor an endless device holds the command, and a
// socket, which refuses to be opened, fails none. The game start, which goes on without the
// folder's lock only when nothing is left to settle, sees it as the settle does. Each settle runs
// in a child process, so that such a hold fails the test instead of hanging it.
TEST_F(ApplyCutShort, AnythingButAPlainFileAtTheUndoRecordsNameIsSettledFromTheFiles) {
  TempFolder outside;
  for (const auto& [die_at, cut] : cuts_with_a_record()) {
    for (const auto& [what, put] :
         testing::not_plain_files(cut.at("data.000.patch.undo"), outside.path())) {
      SCOPED_TRACE("dies at operation " + std::to_string(die_at) + ", record as a " + what);
      restore(cut);
      fs::remove(at("data.000.patch.undo"));
      put(at("data.000.patch.undo"));
      // Checked on both sides of the settle: the leftover must be seen before it and be gone after
      // it.
      EXPECT_TRUE(patch_left_behind(client()));
      ASSERT_EQ(settle_in_child(), "");
      EXPECT_FALSE(patch_left_behind(client()));
      expect_one_level_whole();
      if (::testing::Test::HasFailure()) return;
    }
  }
}

// A record that passes its check but whose lengths are wrong (as a fault in the apply could
// write them) still never cuts a pack under the entries of the index in place.
TEST_F(ApplyCutShort, AnUndoRecordNeverCutsAPackUnderEntriesTheIndexUses) {
  const std::string seven = name_in_pack(7, "seven");
  build_client({{kA, "aaaa"}, {kC, "cccc"}, {seven, "7777"}});
  const auto before = snapshot();
  PatchUndo undo;
  // Pack 2 holds 4 bytes, so a length of 1 would cut three of them, and 0 would empty pack 7. The
  // index still points at those bytes and must win over the record.
  undo.pack_lengths = {{2, 1}, {5, std::nullopt}, {7, 0}};
  // Written by the regular writer, so the record is well formed and just its lengths are wrong.
  ASSERT_TRUE(write_patch_undo(client(), undo).ok());
  auto settled = settle_client_folder(client());
  ASSERT_TRUE(settled.ok()) << settled.error();
  EXPECT_EQ(snapshot(), before);
}

TEST_F(PatchApply, AStagedFileThatGrewAfterItsCheckIsNotWrittenPastItsListedSize) {
  build_client({{kA, "aaaa"}});
  const fs::path staged_path = stage_.path() / "grown";
  // The file has 16 bytes while the description lists 4, as if it had grown between the check and
  // the copy.
  write_file(staged_path, "AAAA" + std::string(12, 'X'));
  // Built by hand to reach the copying step directly, without the earlier check of the staged
  // file.
  const StagedContent content{staged_path, kA, 4, sha256_bytes_hex("AAAA"), false};
  BinaryFile pack;
  // These calls return an error, so false means success.
  ASSERT_FALSE(BinaryFile::open(at("data.002"), BinaryFile::Mode::read_write_create, pack));
  std::uint64_t end = 0;
  ASSERT_FALSE(pack.seek_end(end));

  auto written = write_staged_content(content, pack, at("data.002"));
  // The first four bytes match the digest, so the refusal has to come from the bytes beyond them.
  ASSERT_FALSE(written.ok());
  EXPECT_EQ(written.error(), "Staged patch file " + kA + " failed SHA-256 verification.");
  // The pack held 4 bytes, so it may reach 8 at most; taking back a partial append is not this
  // function's task.
  EXPECT_LE(fs::file_size(at("data.002")), end + 4);
}

// The client path does not exist, so success shows that an empty list ends the call before the
// folder is needed. No level is recorded either.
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
