// The patch check and the patch download as the page calls them, on a generated game client.
#include "game/game_patch_commands.hpp"

#include <functional>

#include "game/client_archive.hpp"
#include "game/client_folder_lock.hpp"
#include "game/data_index.hpp"
#include "game/file_swap.hpp"
#include "game/local_patch_manifest.hpp"
#include "game_site_fixture.hpp"
#include "platform/executable_path.hpp"

namespace launcher::testing {
namespace {

// The blank has to survive encoding into the query of a patch request; asked_levels checks that
// the slug arrives whole.
constexpr std::string_view kSlug = "main server";

// Tests install a client at some level, publish patch lists under the slug and the level the
// client is expected to ask with, and then call the commands as the page does. A list published
// under another level would not answer the request, so the published level is itself part of what
// a test checks.
class GamePatchCommands : public GameSiteTest {
 protected:
  // A generated client at `level` for version "k", which the site lists with its digest.
  void install_client(std::uint32_t level,
                      const std::vector<ClientEntry>& entries = {{"maps/field.map", "old field"},
                                                                 {"ui/title.dds", "old title"},
                                                                 {"text/intro.txt", "welcome"}}) {
    auto written = write_game_client(client_.path(), entries);
    ASSERT_TRUE(written.ok()) << written.error();
    LocalPatchManifest record = LocalPatchManifest::clean("k");
    record.patch_version = level;
    // A record at level 3 lists patches 1, 2 and 3 as applied; at level 0 the list stays as
    // clean() made it.
    for (std::uint32_t applied = 1; applied <= level; ++applied) {
      record.applied_patches.push_back(applied);
    }
    auto temp = write_local_patch_manifest_temp(client_.path(), record);
    ASSERT_TRUE(temp.ok()) << temp.error();
    // The writer only makes a temporary file. The rename puts it in place as data.00C, over any
    // record the generated client already has.
    std::filesystem::rename(*temp, client_.path() / "data.00C");

    auto digest = sha256_file_hex(client_.path() / "RErudu.exe");
    ASSERT_TRUE(digest.ok()) << digest.error();
    // "other" comes first and accepts a digest the executable does not have, so taking the first
    // list entry without comparing digests would pick the wrong version.
    publish_clients({{"other", "Other", "other", true, {sha256_bytes_hex("x")}},
                     {"k", "Grey Hollows", std::string(kSlug), false, {*digest}}});
  }

  // `current` is what the site claims, which need not be the client's own level: the first test
  // publishes list(4, 5) for a client at level 3.
  LauncherPatchList list(std::uint32_t current, std::uint32_t target,
                         std::vector<LauncherPatchFile> files) {
    return {std::string(kSlug), current, target, std::move(files)};
  }

  std::string client() const { return client_.path().string(); }

  std::vector<std::string> asked_levels() const {
    std::vector<std::string> levels;
    for (const auto& request : site_->requests()) {
      // The client list and the patch files come from the same site, so their requests are skipped
      // here.
      if (request.path != "/api/launcher/patches") continue;
      EXPECT_EQ(request.query.at(0),
                std::make_pair(std::string("server_slug"), std::string(kSlug)));
      // The level is read by position, so the query must keep the slug first and the level second.
      levels.push_back(request.query.at(1).second);
    }
    return levels;
  }

  // Each stage once, in the order it first appeared (repack events of different packs come
  // from pool threads in no fixed order).
  std::vector<std::string> stages() const {
    std::vector<std::string> seen;
    for (const auto& event : app_.events()) {
      // The payload is JSON text inside the event, so it is parsed before the stage can be read.
      std::string stage = nlohmann::json::parse(event.payload)["stage"];
      if (std::find(seen.begin(), seen.end(), stage) == seen.end()) seen.push_back(stage);
    }
    return seen;
  }
};

TEST_F(GamePatchCommands, PatchesFromLevel3To5AndTheNextCheckReports5) {
  add_patch_file("field-5", "the new field");
  add_patch_file("bonus-5", "a new entry");
  install_client(3);
  start_site();
  publish_patch_list(std::string(kSlug), 3,
                     list(4, 5,
                          {patch_entry("field-5", "the new field", "maps/field.map"),
                           patch_entry("bonus-5", "a new entry", "maps/bonus.map")}));
  // This list is for the check after the patch, which asks with the level the client has reached
  // by then.
  publish_patch_list(std::string(kSlug), 5, list(5, 5, {}));

  auto answer = download_game_patches(&app_, state(), client(), "k");
  ASSERT_TRUE(answer.ok()) << answer.error();
  // The status describes the state before the patch: 3 is the client's recorded level, not the 4
  // in the list, and 2 is the number of files. The check further down shows the result, level 5
  // with nothing to do.
  EXPECT_EQ(*answer, (GamePatchStatus{"k", "Grey Hollows", 3, 5, 2, true}));
  EXPECT_EQ(stages(), (std::vector<std::string>{"downloading", "downloaded", "applying", "applied",
                                                "repacking", "repacked"}));
  EXPECT_EQ(read_client_entry(client_.path(), "maps/field.map").value(), "the new field");
  EXPECT_EQ(read_client_entry(client_.path(), "maps/bonus.map").value(), "a new entry");
  EXPECT_EQ(read_client_entry(client_.path(), "ui/title.dds").value(), "old title");
  // The patch reached its level: nothing of it stays in the cache folder.
  EXPECT_FALSE(std::filesystem::exists(stage_dir(5).parent_path()));

  auto check = check_game_patches(state(), client(), "k");
  ASSERT_TRUE(check.ok()) << check.error();
  EXPECT_EQ(*check, (GamePatchStatus{"k", "Grey Hollows", 5, 5, 0, false}));
  // The download asked once, with the level it started from, and the check asked with the new one.
  EXPECT_EQ(asked_levels(), (std::vector<std::string>{"3", "5"}));
}

TEST_F(GamePatchCommands, ASecondJobOnTheFolderIsRefusedNamingItWhileTheCheckStillAnswers) {
  add_patch_file("field-5", "the new field");
  install_client(3);
  start_site();
  publish_patch_list(std::string(kSlug), 3,
                     list(4, 5, {patch_entry("field-5", "the new field", "maps/field.map")}));
  {
    // The test holds the lock itself in place of a running job. The end of the block releases it,
    // which lets the download after the block succeed.
    auto first_job = ClientFolderLock::acquire(client_.path());
    ASSERT_TRUE(first_job.ok()) << first_job.error();
    auto second = download_game_patches(&app_, state(), client(), "k");
    ASSERT_FALSE(second.ok());
    EXPECT_EQ(second.error(),
              "Another download, patch or repack is already running in the "
              "client folder " +
                  client() + ". Try again when it has finished.");
    // The refusal comes before any progress is sent, so the page sees no stage of a job that never
    // started.
    EXPECT_TRUE(app_.events().empty());
    auto check = check_game_patches(state(), client(), "k");
    ASSERT_TRUE(check.ok()) << check.error();
    EXPECT_EQ(check->current_version, 3u);
  }
  auto after = download_game_patches(&app_, state(), client(), "k");
  ASSERT_TRUE(after.ok()) << after.error();
  EXPECT_EQ(read_client_entry(client_.path(), "maps/field.map").value(), "the new field");
}

TEST_F(GamePatchCommands, TheCheckFinishesARepackThatWasCutShortAfterItsJournal) {
  install_client(2);
  start_site();
  publish_patch_list(std::string(kSlug), 2, list(2, 2, {}));
  // Taken before the leftovers are made, so that equal names at the end prove that the temporary
  // index, the backup, the repacked packs and the journal are all gone.
  const auto names = client_file_names(client_.path());
  // The repack had written its successors (here the same bytes) and its journal, and swapped
  // nothing yet.
  const auto at = [&](const std::string& name) { return client_.path() / name; };
  std::filesystem::copy_file(at("data.000"), at("data.000.patch.tmp"));
  std::filesystem::copy_file(at("data.000"), at("data.000.1.bak"));
  for (const char* pack : {"data.001", "data.002"}) {
    std::filesystem::copy_file(at(pack), at(std::string(pack) + ".repacked"));
  }
  // The journal names the backup and the packs whose successors were made above. The names must
  // agree with those files, or the check would have a different interrupted repack to settle.
  write_file(at("data.000.repack.journal"),
             "greyhollows-repack-journal 1\nindex-backup data.000.1.bak\npacks 1 2\nend\n");

  // A check is enough to finish the repack; no download is needed to bring the folder back to a
  // readable state.
  auto check = check_game_patches(state(), client(), "k");
  ASSERT_TRUE(check.ok()) << check.error();
  EXPECT_EQ(client_file_names(client_.path()), names);
  EXPECT_EQ(read_client_entry(client_.path(), "maps/field.map").value(), "old field");
}

TEST_F(GamePatchCommands, ListWithoutFilesAnswersLikeTheCheckAndTouchesNothing) {
  install_client(2);
  start_site();
  // The target, 4, is above the client's level, 2, but the list names no files. The number of
  // files decides whether there is a patch, so the answer is 0 files and no patch needed.
  publish_patch_list(std::string(kSlug), 2, list(2, 4, {}));
  const auto before = folder_names(client_.path());

  auto check = check_game_patches(state(), client(), "k");
  auto download = download_game_patches(&app_, state(), client(), "k");
  ASSERT_TRUE(check.ok()) << check.error();
  ASSERT_TRUE(download.ok()) << download.error();
  EXPECT_EQ(*check, (GamePatchStatus{"k", "Grey Hollows", 2, 4, 0, false}));
  // Both commands must give the same answer, and the download must not announce a stage or create
  // a staging folder for a patch without files.
  EXPECT_EQ(*download, *check);
  EXPECT_TRUE(app_.events().empty());
  EXPECT_FALSE(std::filesystem::exists(stage_dir(4)));
  EXPECT_EQ(client_file_names(client_.path()), before);
}

// A patch killed after its level was recorded, before its staged files were removed, leaves
// them with nothing left to do for the next command: the check and the download remove the
// staging of every level the client has reached, and nothing else.
TEST_F(GamePatchCommands, StagedFilesOfLevelsTheClientReachedGoWithTheNextCommand) {
  const struct {
    const char* command;
    // The calls are wrapped so that they run inside the loop, after the client is installed and
    // the site is up.
    std::function<Result<GamePatchStatus>()> run;
  } cases[] = {
      {"check", [&] { return check_game_patches(state(), client(), "k"); }},
      {"download", [&] { return download_game_patches(&app_, state(), client(), "k"); }},
  };
  install_client(5);
  start_site();
  publish_patch_list(std::string(kSlug), 5, list(5, 5, {}));
  TempFolder outside;
  // This folder lies outside the staging and is reached through a link placed in level 5. Removing
  // that level must delete the link and not follow it, or the file "own" would be lost.
  write_file(outside.path() / "own", "the user's");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command);
    // With the client at level 5, the staging of 4 and 5 is finished with, while 6 may still be
    // needed.
    for (std::uint32_t level : {4, 5, 6}) write_new_file(stage_dir(level) / "field-5", "staged");
    std::filesystem::create_directory_symlink(outside.path(), stage_dir(5) / "link");
    // "05" reads as the number 5 but is not how a level folder is named, so it has to stay. A
    // removal that compared parsed numbers would take it as well.
    write_new_file(stage_dir(5).parent_path() / "05" / "kept", "not a level's");

    auto answer = c.run();
    ASSERT_TRUE(answer.ok()) << answer.error();
    EXPECT_EQ(*answer, (GamePatchStatus{"k", "Grey Hollows", 5, 5, 0, false}));
    EXPECT_EQ(folder_names(stage_dir(5).parent_path()), (std::set<std::string>{"05", "6"}));
    EXPECT_EQ(read_file(stage_dir(6) / "field-5"), "staged");
    EXPECT_EQ(folder_names(outside.path()), std::set<std::string>{"own"});
    // Clears what was kept, so that the second command starts from the same leftovers as the
    // first.
    std::filesystem::remove_all(stage_dir(5).parent_path());
  }
}

// A job of another launcher empties its staging folder and then makes the one of its level in
// it: a check meanwhile leaves that folder and whatever it holds alone, or the job would find it
// gone. Once the job is over, the check removes the staging of the levels the client reached.
TEST_F(GamePatchCommands, ACheckLeavesTheStagingAloneWhileAnotherJobHoldsTheFolder) {
  const struct {
    const char* staging;
    std::vector<std::uint32_t> levels;
  } cases[] = {
      {"emptied by the job", {}},
      {"the job's own level beside reached ones", {4, 5, 6}},
  };
  install_client(5);
  start_site();
  publish_patch_list(std::string(kSlug), 5, list(5, 5, {}));
  // The parent of a level's folder holds the staging of all levels for this client.
  const std::filesystem::path staging = stage_dir(5).parent_path();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.staging);
    // Needed for the row without levels, where the empty folder itself is what the check must not
    // remove.
    std::filesystem::create_directories(staging);
    std::set<std::string> names;
    for (std::uint32_t level : c.levels) {
      write_new_file(stage_dir(level) / "field-5", "staged");
      names.insert(std::to_string(level));
    }
    {
      auto job = ClientFolderLock::acquire(client_.path());
      ASSERT_TRUE(job.ok()) << job.error();
      auto check = check_game_patches(state(), client(), "k");
      ASSERT_TRUE(check.ok()) << check.error();
      // Asserted apart from the names, because the folder's existence is the point of the first
      // row, whose set of names is empty.
      ASSERT_TRUE(std::filesystem::is_directory(staging));
      EXPECT_EQ(folder_names(staging), names);
    }
    auto check = check_game_patches(state(), client(), "k");
    ASSERT_TRUE(check.ok()) << check.error();
    // Levels 4 and 5 are reached and must go once the lock is free, which leaves "6" in the second
    // row. In the first row there is nothing to erase.
    names.erase("4");
    names.erase("5");
    // A missing folder counts as an empty one: once no job holds the lock, the check may remove
    // the emptied staging folder or keep it.
    EXPECT_EQ(std::filesystem::exists(staging) ? folder_names(staging) : std::set<std::string>{},
              names);
    std::filesystem::remove_all(staging);
  }
}

TEST_F(GamePatchCommands, FilesAtTheLocalLevelStillMeanAPatch) {
  add_patch_file("field", "x");
  install_client(4);
  start_site();
  // The counterpart of the list without files: current and target are both 4, yet one named file
  // is enough to report a patch.
  publish_patch_list(std::string(kSlug), 4, list(4, 4, {patch_entry("field", "x", "maps/a")}));
  auto check = check_game_patches(state(), client(), "k");
  ASSERT_TRUE(check.ok()) << check.error();
  EXPECT_EQ(*check, (GamePatchStatus{"k", "Grey Hollows", 4, 4, 1, true}));
}

TEST_F(GamePatchCommands, TrimsTheTextsAndFollowsTheIdentifiedVersionNotThePagesKey) {
  install_client(3);
  // The record belongs to "k"; the page asks for "other", which does not accept the executable.
  start_site();
  publish_patch_list(std::string(kSlug), 3, list(3, 3, {}));
  // Folder and key arrive with blanks around them, and the trimmed key "other" names a version
  // that rejects the executable. The digest leads to "k", the key in the record, so level 3
  // counts; judged by the page's key, the record would belong to another version and the level
  // would be 0.
  auto check = check_game_patches(state(), " \n" + client() + "\t ", "  other\n");
  ASSERT_TRUE(check.ok()) << check.error();
  EXPECT_EQ(check->client_key, "k");
  EXPECT_EQ(check->current_version, 3u);
}

TEST_F(GamePatchCommands, RecordOfAnotherVersionCountsAsLevel0) {
  install_client(3);
  auto digest = sha256_file_hex(client_.path() / "RErudu.exe");
  // The same executable is now listed under "k2" alone, while the record on disk still says "k" at
  // level 3.
  publish_clients({{"k2", "Grey Hollows 2", std::string(kSlug), false, {*digest}}});
  start_site();
  // Published for level 0, the level the client must ask with when its record is not counted.
  publish_patch_list(std::string(kSlug), 0, list(3, 3, {}));
  auto check = check_game_patches(state(), client(), "k2");
  ASSERT_TRUE(check.ok()) << check.error();
  EXPECT_EQ(*check, (GamePatchStatus{"k2", "Grey Hollows 2", 0, 3, 0, false}));
  EXPECT_EQ(asked_levels(), (std::vector<std::string>{"0"}));
}

TEST_F(GamePatchCommands, BlankFolderMeansTheLaunchersOwnFolderWhateverTheKey) {
  start_site();
  // The list has to be available because it is fetched before the executable is opened; otherwise
  // the site's failure would hide the path this test looks for.
  publish_clients({{"k", "Grey Hollows", "s", false, {sha256_bytes_hex("x")}}});
  // The launcher's own folder is here the folder of the test program, which holds no RErudu.exe,
  // so the error text reveals which folder was used.
  auto launcher_folder = current_executable_path()->parent_path();
  auto check = check_game_patches(state(), " \t\n", "k");
  ASSERT_FALSE(check.ok());
  EXPECT_TRUE(check.error().starts_with("Failed to open client executable " +
                                        (launcher_folder / "RErudu.exe").string()))
      << check.error();
}

TEST_F(GamePatchCommands, DownloadFailureOnTheSecondFileLeavesTheArchiveUntouched) {
  add_patch_file("one", "first");
  add_patch_file("three", "third");
  install_client(3);
  start_site();
  // The copy keeps the size and digest of a good file and changes just the key, the target and the
  // address, so the missing file on the site is the only cause of failure.
  auto second = patch_entry("one", "first", "ui/title.dds");
  second.file_key = "two";
  second.url = site_->base_url() + "/patch-files/missing";
  publish_patch_list(std::string(kSlug), 3,
                     list(3, 5,
                          {patch_entry("one", "first", "maps/field.map"), second,
                           patch_entry("three", "third", "text/intro.txt")}));
  // Contents are kept as well as names, since a pack could be rewritten without any name changing.
  std::map<std::string, std::string> before;
  for (const auto& name : folder_names(client_.path())) {
    before[name] = read_file(client_.path() / name);
  }

  auto answer = download_game_patches(&app_, state(), client(), "k");
  ASSERT_FALSE(answer.ok());
  EXPECT_EQ(answer.error(), "Patch file ui/title.dds download failed with status 404 Not Found");
  // The files are fetched in list order: the first stays staged, the second fails, and the third
  // is never asked for. Nothing is applied until all have arrived.
  EXPECT_EQ(read_file(stage_dir(5) / "one"), "first");
  EXPECT_FALSE(std::filesystem::exists(stage_dir(5) / "three"));
  for (const auto& [name, bytes] : before) {
    EXPECT_EQ(read_file(client_.path() / name), bytes) << name;
  }
  EXPECT_EQ(client_file_names(client_.path()).size(), before.size());
}

// A patch of 12,000 small files, a quarter replacing entries and the rest new, is fetched,
// applied and repacked in one command; entries it does not name keep their content.
TEST_F(GamePatchCommands, PatchOfTwelveThousandFilesReachesItsLevelEndToEnd) {
  constexpr std::size_t kFiles = 12'000;
  const auto name = [](std::size_t i) { return "world/cell-" + std::to_string(i) + ".map"; };
  // The old and new text of a cell have the same length, so a size comparison could not tell a
  // patched entry from an unpatched one.
  const auto content = [](std::size_t i, int level) {
    return "level " + std::to_string(level) + " cell " + std::to_string(i) + "\n";
  };
  std::vector<ClientEntry> entries;
  // This makes 6,000 entries: cells 0 to 2,999, which the patch replaces, and cells 12,000 to
  // 14,999, which it does not name.
  for (std::size_t i = 0; i < kFiles / 4; ++i) {
    entries.push_back({name(i), content(i, 0)});
    entries.push_back({name(kFiles + i), content(kFiles + i, 0)});
  }
  for (std::size_t i = 0; i < kFiles; ++i)
    add_patch_file("cell-" + std::to_string(i), content(i, 5));
  install_client(3, entries);
  start_site();
  std::vector<LauncherPatchFile> files;
  for (std::size_t i = 0; i < kFiles; ++i) {
    files.push_back(patch_entry("cell-" + std::to_string(i), content(i, 5), name(i)));
  }
  publish_patch_list(std::string(kSlug), 3, list(4, 5, std::move(files)));
  publish_patch_list(std::string(kSlug), 5, list(5, 5, {}));

  auto answer = download_game_patches(&app_, state(), client(), "k");
  ASSERT_TRUE(answer.ok()) << answer.error();
  EXPECT_EQ(*answer, (GamePatchStatus{"k", "Grey Hollows", 3, 5, kFiles, true}));
  auto check = check_game_patches(state(), client(), "k");
  ASSERT_TRUE(check.ok()) << check.error();
  EXPECT_EQ(*check, (GamePatchStatus{"k", "Grey Hollows", 5, 5, 0, false}));

  auto index = read_data_index(client_.path());
  ASSERT_TRUE(index.ok()) << index.error();
  // The patch names 12,000 cells, of which 9,000 are new; with the 3,000 untouched ones the index
  // holds 15,000 entries. A replaced entry listed twice would raise the count.
  EXPECT_EQ(index->size(), kFiles + kFiles / 4);
  // Cells 0 and 2,999 are the ends of the replaced range and 3,000 is the first new one; 6,007 and
  // 11,999 lie in the middle and at the end of the new ones.
  for (std::size_t i : {std::size_t{0}, kFiles / 4 - 1, kFiles / 4, kFiles / 2 + 7, kFiles - 1}) {
    EXPECT_EQ(read_client_entry(client_.path(), name(i)).value(), content(i, 5)) << name(i);
  }
  // The first and last cells that the patch does not name must still hold their level 0 text after
  // the repack has moved the packs' contents.
  for (std::size_t i : {kFiles, kFiles + kFiles / 4 - 1}) {
    EXPECT_EQ(read_client_entry(client_.path(), name(i)).value(), content(i, 0)) << name(i);
  }
}

}  // namespace
}  // namespace launcher::testing
