#include "game/repack.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "../../tests/support/recording_app.hpp"
#include "game/client_folder_settle.hpp"
#include "game/repack_journal.hpp"
#include "game/tests/client_fixture.hpp"
#include "game/tests/failing_file_ops.hpp"
#include "game/tests/record_damage.hpp"

namespace launcher {
namespace {

namespace fs = std::filesystem;
using testing::DyingFileOps;
using testing::FailingFileOps;
using testing::folder_names;
using testing::name_in_pack;
using testing::read_file;
using testing::write_file;

const std::string kP1 = name_in_pack(1, "one");
const std::string kP2 = name_in_pack(2, "two");
const std::string kP3 = name_in_pack(3, "three");

class Repack : public testing::ClientFixture {
 protected:
  // A client whose packs 1 to 3 hold dead bytes: each pack gets garbage appended and its
  // record moved behind it, as a patch that appended would leave it.
  void build_loose_client() {
    build_client({{kP1, "1111"}, {kP2, "22"}, {kP3, "333333"}, {kP3 + "b", ""}});
    auto records = index();
    for (auto& record : records) {
      const fs::path pack = at(pack_file_name(kxfile::get_file_no(record.name)));
      std::string bytes = read_file(pack);
      const std::string live = bytes.substr(record.offset, record.size);
      bytes += "dead" + live;
      record.offset = static_cast<std::uint32_t>(bytes.size() - live.size());
      write_file(pack, bytes);
    }
    ASSERT_TRUE(write_data_index_temp(client(), records).ok());
    fs::rename(at("data.000.patch.tmp"), at("data.000"));
  }

  // What is left when the rebuilt ".repacked" files, which a failed repack keeps, are ignored.
  static std::map<std::string, std::string> without_repacked(
      std::map<std::string, std::string> files) {
    std::erase_if(files, [](const auto& file) { return file.first.ends_with(".repacked"); });
    return files;
  }

  void expect_no_backups() {
    for (const auto& name : folder_names(client())) {
      EXPECT_EQ(name.find(".bak"), std::string::npos) << name;
    }
  }
};

TEST_F(Repack, RebuildsEveryPackWithoutDeadBytesAndKeepsNamesSizesAndOrder) {
  build_loose_client();
  const auto before = index();
  testing::RecordingApp app;
  auto status = repack_client_data_files(&app, client());
  ASSERT_TRUE(status.ok()) << status.error();
  EXPECT_EQ(status->file_count, 4u);
  EXPECT_EQ(status->bytes_written, 12u);

  const auto after = index();
  ASSERT_EQ(after.size(), before.size());
  for (std::size_t i = 0; i < after.size(); ++i) {
    EXPECT_EQ(after[i].name, before[i].name);
    EXPECT_EQ(after[i].size, before[i].size);
  }
  EXPECT_EQ(fs::file_size(at("data.001")), 4u);
  EXPECT_EQ(fs::file_size(at("data.003")), 6u);
  EXPECT_EQ(entry(kP1), "1111");
  EXPECT_EQ(entry(kP2), "22");
  EXPECT_EQ(entry(kP3), "333333");
  EXPECT_EQ(after[3].offset, kxfile::get_file_no(kP3 + "b") == 3 ? 6u : 0u);
  expect_no_backups();
  for (const auto& name : folder_names(client())) {
    EXPECT_EQ(name.find(".repacked"), std::string::npos) << name;
  }

  const auto events = app.events();
  ASSERT_EQ(events.size(), 6u);
  EXPECT_EQ(nlohmann::json::parse(events.front().payload),
            nlohmann::json::parse(R"({"stage":"repacking","message":"Repacking client data files.",
      "fileKey":"","currentFile":"Preparing repack","fileIndex":0,"fileCount":4,
      "currentDownloaded":0,"currentTotal":1,"totalDownloaded":0,"total":12})"));
  EXPECT_EQ(nlohmann::json::parse(events.back().payload),
            nlohmann::json::parse(R"({"stage":"repacked","message":"Client data files repacked.",
      "fileKey":"","currentFile":"Repack complete","fileIndex":3,"fileCount":4,
      "currentDownloaded":1,"currentTotal":1,"totalDownloaded":12,"total":12})"));
  std::set<std::uint64_t> record_indexes;
  for (std::size_t i = 1; i + 1 < events.size(); ++i) {
    const auto payload = nlohmann::json::parse(events[i].payload);
    EXPECT_EQ(payload["message"], "Repacking " + payload["currentFile"].get<std::string>());
    record_indexes.insert(payload["fileIndex"].get<std::uint64_t>());
  }
  EXPECT_EQ(record_indexes, (std::set<std::uint64_t>{0, 1, 2, 3}));
}

TEST_F(Repack, ACompactClientComesOutByteIdentical) {
  build_client({{kP1, "1111"}, {kP2, "22"}, {kP2, "22"}, {kP3, "333"}});
  const auto before = snapshot();
  ASSERT_TRUE(repack_client_data_files(nullptr, client()).ok());
  EXPECT_EQ(snapshot(), before);
}

TEST_F(Repack, PacksThatNoRecordSelectsAreNotTouched) {
  build_client({{kP2, "22"}});
  for (std::uint8_t pack : {1, 3, 4, 5, 6, 7, 8}) fs::remove(at(pack_file_name(pack)));
  ASSERT_TRUE(repack_client_data_files(nullptr, client()).ok());
  EXPECT_EQ(folder_names(client()), (std::set<std::string>{"RErudu.exe", "data.000", "data.002"}));
}

TEST_F(Repack, ALeftoverRepackedFileIsRebuilt) {
  build_loose_client();
  write_file(at("data.002.repacked"), "leftover of an earlier repack");
  ASSERT_TRUE(repack_client_data_files(nullptr, client()).ok());
  EXPECT_EQ(read_file(at("data.002")).size(), 2u);
  EXPECT_FALSE(fs::exists(at("data.002.repacked")));
}

TEST_F(Repack, ARecordRunningPastItsPackFailsAndChangesNothing) {
  build_client({{kP1, "1111"}});
  write_file(at("data.001"), "11");
  const auto before = snapshot();
  auto status = repack_client_data_files(nullptr, client());
  ASSERT_FALSE(status.ok());
  EXPECT_EQ(status.error(), "Failed to copy full " + kP1 + " from " + at("data.001").string() +
                                " during repack: expected 4 bytes, copied 2 bytes.");
  EXPECT_EQ(without_repacked(snapshot()), before);
}

TEST_F(Repack, PackThreeRenameFailingRollsBackAllPacksAndTheIndex) {
  build_loose_client();
  const auto before = snapshot();
  // Renames: the journal and data.000 into place, then the rebuilt packs 1, 2 and 3.
  FailingFileOps ops(FailingFileOps::Call::rename, 5);
  auto status = repack_client_data_files(nullptr, client(), ops);
  ASSERT_FALSE(status.ok());
  EXPECT_EQ(status.error(), "Failed to replace " + at("data.003").string() +
                                " with repacked data " + at("data.003.repacked").string() +
                                ": Input/output error. Restored data.000 from backup because "
                                "pack replacement failed.");
  EXPECT_EQ(without_repacked(snapshot()), before);
  expect_no_backups();
}

TEST_F(Repack, AStaleBackupThatCannotBeRemovedFailsBeforeAnySwapAndLeavesNothingNew) {
  // A backup left from earlier would be taken for the backup of this swap, so it must go before
  // the first swap; when it cannot, nothing is swapped and nothing the repack wrote stays.
  build_loose_client();
  fs::create_directory(at("data.002.repack.bak"));
  write_file(at("data.002.repack.bak") / "keep", "x");
  const auto before = snapshot();
  auto status = repack_client_data_files(nullptr, client());
  ASSERT_FALSE(status.ok());
  EXPECT_EQ(status.error(), "Failed to remove stale repack backup " +
                                at("data.002.repack.bak").string() + ": Directory not empty");
  EXPECT_EQ(snapshot(), before);
  EXPECT_EQ(folder_names(client()).count("data.002.repack.bak"), 1u);
}

// Fails the removal of every ".bak" file: the cleanup after the swaps cannot remove a backup.
class BackupsStay final : public FileOps {
 public:
  std::error_code rename(const fs::path& from, const fs::path& to) override {
    return real_file_ops().rename(from, to);
  }
  std::error_code remove(const fs::path& path) override {
    if (path.filename().string().ends_with(".bak")) return FailingFileOps::injected();
    return real_file_ops().remove(path);
  }
  std::error_code copy_file(const fs::path& from, const fs::path& to) override {
    return real_file_ops().copy_file(from, to);
  }
  std::error_code create_hard_link(const fs::path& target, const fs::path& link) override {
    return real_file_ops().create_hard_link(target, link);
  }
};

TEST_F(Repack, ACleanupFailureAfterEverySwapKeepsTheRepackDoneAndTheNextCommandEndsIt) {
  build_loose_client();
  BackupsStay ops;
  auto status = repack_client_data_files(nullptr, client(), ops);
  ASSERT_TRUE(status.ok()) << status.error();
  EXPECT_EQ(fs::file_size(at("data.001")), 4u);
  auto settled = settle_client_folder(client());
  ASSERT_TRUE(settled.ok()) << settled.error();
  EXPECT_EQ(fs::file_size(at("data.001")), 4u);
  EXPECT_EQ(entry(kP1), "1111");
  EXPECT_EQ(entry(kP3), "333333");
  expect_no_backups();
  EXPECT_EQ(folder_names(client()).count("data.000.repack.journal"), 0u);
}

TEST_F(Repack, TheNextCommandRemovesBackupsThatNothingNeeds) {
  build_client({{kP1, "1111"}});
  const auto before = snapshot();
  for (const char* name : {"data.000.1765700000123456700.bak", "data.00C.17657000001.bak"}) {
    write_file(at(name), "left by a job that died");
  }
  // Names a backup never has: not ours to remove.
  for (const char* name : {"data.000.old.bak", "data.001.1765700000123456700.bak"}) {
    write_file(at(name), "the player's");
  }
  auto settled = settle_client_folder(client());
  ASSERT_TRUE(settled.ok()) << settled.error();
  auto expected = before;
  expected["data.000.old.bak"] = expected["data.001.1765700000123456700.bak"] = "the player's";
  EXPECT_EQ(snapshot(), expected);
}

// What a cut-short repack must come back as once the next command settled the folder: every
// entry with its content, and nothing of the repack's own files left.
class RepackCutShort : public Repack {
 protected:
  void expect_whole_client_after_settling() {
    auto settled = settle_interrupted_repack(client());
    ASSERT_TRUE(settled.ok()) << settled.error();
    expect_whole_client();
  }

  void expect_whole_client() {
    EXPECT_EQ(entry(kP1), "1111");
    EXPECT_EQ(entry(kP2), "22");
    EXPECT_EQ(entry(kP3), "333333");
    for (const auto& name : folder_names(client())) {
      EXPECT_TRUE(name.find(".repack") == std::string::npos && !name.ends_with(".tmp")) << name;
    }
  }

  // The number of file operations of a whole repack of the loose client.
  int operations_of_a_whole_repack() {
    build_loose_client();
    DyingFileOps counting(0, 0);
    EXPECT_TRUE(repack_client_data_files(nullptr, client(), counting).ok());
    fs::remove_all(client());
    fs::create_directories(client());
    return counting.calls();
  }
};

TEST_F(RepackCutShort, ADeathAtAnyFileOperationIsFinishedOrUndoneByTheNextCommand) {
  const int operations = operations_of_a_whole_repack();
  ASSERT_GT(operations, 8);
  for (int die_at = 1; die_at <= operations; ++die_at) {
    SCOPED_TRACE("dies at operation " + std::to_string(die_at));
    build_loose_client();
    DyingFileOps dying(0, die_at);
    (void)repack_client_data_files(nullptr, client(), dying);
    expect_whole_client_after_settling();
    fs::remove_all(client());
    fs::create_directories(client());
  }
}

TEST_F(RepackCutShort, ADeathWhileAFailedSwapIsUndoneIsUndoneByTheNextCommand) {
  const int operations = operations_of_a_whole_repack();
  for (int fail_at = 1; fail_at <= operations; ++fail_at) {
    for (int die_at = fail_at + 1; die_at <= operations + 1; ++die_at) {
      SCOPED_TRACE("fails at " + std::to_string(fail_at) + ", dies at " + std::to_string(die_at));
      build_loose_client();
      DyingFileOps dying(fail_at, die_at);
      (void)repack_client_data_files(nullptr, client(), dying);
      expect_whole_client_after_settling();
      fs::remove_all(client());
      fs::create_directories(client());
    }
  }
}

TEST_F(RepackCutShort, AJournalCutShortBeforeAnySwapLeavesTheClientAsItWas) {
  build_loose_client();
  const auto before = snapshot();
  write_file(at("data.001.repacked"), "rebuilt");
  write_file(at("data.000.patch.tmp"), "new index");
  write_file(at("data.000.repack.journal"), "greyhollows-repack-journal 1\nindex-backup");
  auto settled = settle_interrupted_repack(client());
  ASSERT_TRUE(settled.ok()) << settled.error();
  EXPECT_EQ(snapshot(), before);
}

// The client folder just after a repack was killed at each file operation where it leaves its
// journal (under its own or its undo name), one after the other.
class DamagedJournal : public RepackCutShort {
 protected:
  struct Cut {
    int fail_at;
    int die_at;
    std::map<std::string, std::string> files;
    std::string journal_name;
  };

  std::vector<Cut> cuts_with_a_journal() {
    std::vector<Cut> cuts;
    const int operations = operations_of_a_whole_repack();
    // Killed at each operation; and killed a few operations into the undo of a swap that failed.
    std::vector<std::pair<int, int>> runs;
    for (int at = 1; at <= operations; ++at) {
      runs.emplace_back(0, at);
      for (int later : {1, 3}) runs.emplace_back(at, at + later);
    }
    for (const auto& [fail_at, die_at] : runs) {
      build_loose_client();
      DyingFileOps dying(fail_at, die_at);
      (void)repack_client_data_files(nullptr, client(), dying);
      auto files = snapshot();
      for (const char* name : {"data.000.repack.journal", "data.000.repack.undo"}) {
        // Many runs stop with the same files; each is tried once.
        const bool seen = std::any_of(cuts.begin(), cuts.end(), [&](const Cut& cut) {
          return cut.journal_name == name && cut.files == files;
        });
        if (files.contains(name) && !seen) cuts.push_back(Cut{fail_at, die_at, files, name});
      }
      fs::remove_all(client());
      fs::create_directories(client());
    }
    return cuts;
  }
};

TEST_F(DamagedJournal, AtAnyCutPointTheNextCommandFinishesOrUndoesTheRepackFromTheFiles) {
  const auto cuts = cuts_with_a_journal();
  ASSERT_GT(cuts.size(), 5u);
  for (const Cut& cut : cuts) {
    // Every byte's flip is met by the record check's own test; here a sample of them at every
    // cut point, since each settle syncs the folder.
    for (const auto& [damage, bytes] :
         testing::damaged_versions(cut.files.at(cut.journal_name), 32)) {
      SCOPED_TRACE("fails at " + std::to_string(cut.fail_at) + ", dies at " +
                   std::to_string(cut.die_at) + ", " + cut.journal_name + " " + damage);
      restore(cut.files);
      write_file(at(cut.journal_name), bytes);
      expect_whole_client_after_settling();
      if (::testing::Test::HasFailure()) return;
    }
  }
}

// Whatever stands at the journal's name instead of a plain file (a link that leads nowhere
// after the repack was cut short above all) is a damaged journal, never a missing one: the
// rebuilt packs the index in place needs stay, and a socket, which refuses to be opened, fails
// no command. The game start, which goes on without the folder's lock only when nothing is left
// to settle, sees it as the settle does. Each settle runs in a child process, as a pipe or an
// endless device at the name could hold it for ever.
TEST_F(DamagedJournal, AnythingButAPlainFileAtTheJournalsNameIsSettledFromTheFiles) {
  TempFolder outside;
  for (const Cut& cut : cuts_with_a_journal()) {
    for (const auto& [what, put] :
         testing::not_plain_files(cut.files.at(cut.journal_name), outside.path())) {
      SCOPED_TRACE("fails at " + std::to_string(cut.fail_at) + ", dies at " +
                   std::to_string(cut.die_at) + ", " + cut.journal_name + " as a " + what);
      restore(cut.files);
      fs::remove(at(cut.journal_name));
      put(at(cut.journal_name));
      EXPECT_TRUE(repack_left_behind(client()));
      ASSERT_EQ(settle_in_child(), "");
      EXPECT_FALSE(repack_left_behind(client()));
      expect_whole_client();
      if (::testing::Test::HasFailure()) return;
    }
  }
}

// Emptied after the kill at the first hard link, as a check found it: the new index is in
// place, so the rebuilt packs must follow it.
TEST_F(DamagedJournal, EmptiedAfterTheFirstPackSwapBeganTheRebuiltPacksAreKept) {
  bool met = false;
  for (const Cut& cut : cuts_with_a_journal()) {
    if (cut.files.contains("data.000.patch.tmp") || !cut.files.contains("data.001.repack.bak") ||
        !cut.files.contains("data.001.repacked")) {
      continue;
    }
    met = true;
    restore(cut.files);
    write_file(at(cut.journal_name), "");
    auto settled = settle_client_folder(client());
    ASSERT_TRUE(settled.ok()) << settled.error();
    EXPECT_EQ(fs::file_size(at("data.001")), 4u);
    EXPECT_EQ(entry(kP1), "1111");
    EXPECT_EQ(entry(kP2), "22");
    EXPECT_EQ(entry(kP3), "333333");
  }
  EXPECT_TRUE(met);
}

// When the files beside a damaged journal do not fit together, nothing is guessed.
TEST_F(DamagedJournal, FilesThatDoNotFitTheIndexStopTheCommandAndStayAsTheyAre) {
  bool met = false;
  for (const Cut& cut : cuts_with_a_journal()) {
    if (cut.journal_name != "data.000.repack.journal" || cut.files.contains("data.000.patch.tmp") ||
        !cut.files.contains("data.003.repacked")) {
      continue;
    }
    met = true;
    restore(cut.files);
    write_file(at(cut.journal_name), "");
    write_file(at("data.003.repacked"), "33333");  // one byte short of its entries
    const auto before = snapshot();
    auto settled = settle_client_folder(client());
    ASSERT_FALSE(settled.ok());
    EXPECT_EQ(settled.error(),
              "Failed to complete the interrupted repack in " + client().string() +
                  ": the repack journal " + at("data.000.repack.journal").string() +
                  " is damaged: it is empty; " + at("data.003.repacked").string() +
                  " holds 5 bytes where data.000 uses 6, so every file is left as it is.");
    EXPECT_EQ(snapshot(), before);
  }
  EXPECT_TRUE(met);
}

}  // namespace
}  // namespace launcher
