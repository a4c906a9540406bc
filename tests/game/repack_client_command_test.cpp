// The repack command as the page calls it: through the dispatcher and the launcher's command
// table, on a generated client identified by the local test site.
#include "game/repack_client_command.hpp"

#include <atomic>
#include <future>
#include <stdexcept>
#include <thread>

#include "game/client_archive.hpp"
#include "game/data_index.hpp"
#include "game/game_patch_commands.hpp"
#include "game_site_fixture.hpp"
#include "kxfile/name.hpp"
#include "lib/command_table.hpp"
#include "lib/dispatcher.hpp"
#include "platform/executable_path.hpp"

namespace launcher::testing {
namespace {

// Runs the repack_client command end to end on a generated client folder: the tests write the
// entries below, register the executable's digest with the local test site, dispatch the command
// and compare its answer, its progress events and the files on disk. Success, refusal and a blank
// folder share one fixture, whose helper turns the asynchronous answer into a return value.
// Further tests call the blocking-pool wrapper directly and repeat repacks while other threads run
// patch checks. The client has to be installed and the site started before the command is
// dispatched.
const std::vector<ClientEntry> kEntries = {{"maps/field.map", "a field of grass"},
                                           {"ui/title.dds", "title art"},
                                           {"text/empty.txt", ""},
                                           {"text/intro.txt", "welcome to the hollows"}};

class RepackClientCommand : public GameSiteTest {
 protected:
  // A generated client whose executable the site lists as version "k".
  void install_client() {
    // The digest is taken from the executable just written, so a test that overwrites it
    // afterwards has a client the site no longer recognises.
    auto written = write_game_client(client_.path(), kEntries);
    ASSERT_TRUE(written.ok()) << written.error();
    auto digest = sha256_file_hex(client_.path() / "RErudu.exe");
    ASSERT_TRUE(digest.ok()) << digest.error();
    publish_clients({{"k", "Grey Hollows", "main", false, {*digest}}});
  }

  // Blocks until the command has answered. Each call builds its own dispatcher, while the
  // executor, app and state are shared across calls, so progress events of successive repacks add
  // up in app_.
  CommandAnswer repack(const std::string& folder, const std::string& key = "k") {
    Dispatcher dispatcher(launcher_commands(), executor_, app_, nullptr);
    dispatcher.register_state(state_);
    std::promise<CommandAnswer> answered;
    auto answer = answered.get_future();
    // The callback holds a reference to the local promise; that is sound because get() below does
    // not return before the promise is set. EXPECT is used because ASSERT would need a function
    // returning void.
    EXPECT_TRUE(dispatcher.dispatch(
        {"repack_client",
         {{"clientFolder", folder}, {"clientVersionKey", key}},
         nullptr,
         [&answered](CommandAnswer result) { answered.set_value(std::move(result)); }}));
    return answer.get();
  }

  // Also checks that no event of another name was emitted, so a caller can index the payloads
  // without filtering.
  std::vector<nlohmann::json> progress_payloads() const {
    std::vector<nlohmann::json> payloads;
    for (const auto& event : app_.events()) {
      EXPECT_EQ(event.name, "game-patch-progress");
      payloads.push_back(nlohmann::json::parse(event.payload));
    }
    return payloads;
  }

  Executor executor_{2};
};

TEST_F(RepackClientCommand, RebuildsEveryPackAndAnswersTheRecordCountAndLength) {
  install_client();
  start_site();
  // Bytes no record refers to, as patching leaves them at the end of a pack.
  const auto pack_path =
      client_.path() / pack_file_name(kxfile::get_file_no(std::string("maps/field.map")));
  // Adds 29 bytes to the pack that holds maps/field.map while the index stays as it was, so the
  // entry itself remains readable.
  write_file(pack_path, read_file(pack_path) + "stale bytes of an older field");

  auto answer = repack(client_.path().string());
  ASSERT_TRUE(answer.ok()) << answer.error();
  std::uint64_t total = 0;
  // 16 + 9 + 0 + 22 = 47 bytes; the empty entry adds nothing to the length but still counts as a
  // record.
  for (const auto& entry : kEntries) total += entry.content.size();
  EXPECT_EQ(
      answer->dump(),
      nlohmann::ordered_json({{"fileCount", kEntries.size()}, {"bytesWritten", total}}).dump());
  std::uint64_t pack_bytes = 0;
  for (std::uint8_t n = 1; n <= 8; ++n) {
    pack_bytes += std::filesystem::file_size(client_.path() / pack_file_name(n));
  }
  // Equality shows that the stale tail is gone: had it been copied along, the packs would hold 47
  // + 29 = 76 bytes.
  EXPECT_EQ(pack_bytes, total);
  for (const auto& entry : kEntries) {
    EXPECT_EQ(read_client_entry(client_.path(), entry.name).value(), entry.content);
  }
  EXPECT_FALSE(std::filesystem::exists(client_.path() / "data.00C"));

  auto events = progress_payloads();
  // One event for the preparation, one for each of the four entries and one for the end make six.
  ASSERT_EQ(events.size(), kEntries.size() + 2);
  EXPECT_EQ(events.front()["stage"], "repacking");
  EXPECT_EQ(events.front()["currentFile"], "Preparing repack");
  EXPECT_EQ(events.back()["stage"], "repacked");
  // The index is zero-based, so the closing event reports 3 of a count of 4.
  EXPECT_EQ(events.back()["fileIndex"], kEntries.size() - 1);
  EXPECT_EQ(events.back()["fileCount"], kEntries.size());
  EXPECT_EQ(events.back()["totalDownloaded"], total);
}

// The first two are applied to the installed client on disk; missing_folder leaves the client
// intact and changes only the path given to the command.
enum class Damage { no_index, foreign_executable, missing_folder };

struct FailureCase {
  const char* name;
  Damage damage;
  // The start of the expected message for the folder the command was given.
  std::string (*expected)(const std::filesystem::path& folder);
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name instead of the raw
// bytes of the struct.
void PrintTo(const FailureCase& c, std::ostream* out) { *out << c.name; }

class RepackClientFailure : public RepackClientCommand,
                            public ::testing::WithParamInterface<FailureCase> {};

TEST_P(RepackClientFailure, AnswersTheMessageAndLeavesTheFolderAsItWas) {
  const FailureCase& c = GetParam();
  install_client();
  if (c.damage == Damage::no_index) std::filesystem::remove(client_.path() / "data.000");
  if (c.damage == Damage::foreign_executable) {
    write_file(client_.path() / "RErudu.exe", "another build");
  }
  start_site();
  const auto folder = c.damage == Damage::missing_folder ? client_.path() / "gone" : client_.path();
  // Taken after the damage is done, so the comparison is with the damaged folder as the command
  // found it, not with the intact client.
  std::map<std::string, std::string> before;
  if (c.damage != Damage::missing_folder) {
    for (const auto& name : folder_names(folder)) before[name] = read_file(folder / name);
  }

  auto answer = repack(folder.string());
  ASSERT_FALSE(answer.ok());
  // Only the start is compared, because two of the expected texts stop at a colon, before the
  // reason for the failure.
  EXPECT_TRUE(answer.error().starts_with(c.expected(folder))) << answer.error();
  if (c.damage == Damage::missing_folder) {
    EXPECT_FALSE(std::filesystem::exists(folder));
  } else {
    // The loop looks only at names known beforehand; the count is there to catch an additional
    // file left behind.
    EXPECT_EQ(client_file_names(folder).size(), before.size());
    for (const auto& [name, bytes] : before) EXPECT_EQ(read_file(folder / name), bytes) << name;
  }
  // A refused repack must fail before its first progress event, "Preparing repack".
  EXPECT_TRUE(app_.events().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RepackClientFailure,
    ::testing::Values(FailureCase{"NoIndex", Damage::no_index,
                                  [](const std::filesystem::path& folder) {
                                    return "Failed to read " + (folder / "data.000").string() +
                                           ": ";
                                  }},
                      FailureCase{
                          "UnsupportedExecutable", Damage::foreign_executable,
                          [](const std::filesystem::path& folder) {
                            return "Client executable " + (folder / "RErudu.exe").string() +
                                   " does not match the selected version or any supported client "
                                   "version.";
                          }},
                      FailureCase{"MissingFolder", Damage::missing_folder,
                                  [](const std::filesystem::path& folder) {
                                    return "Failed to open client executable " +
                                           (folder / "RErudu.exe").string() + ": ";
                                  }}),
    [](const auto& info) { return std::string(info.param.name); });

// The folder holds only whitespace, and the error's path shows which folder was used instead. The
// test relies on there being no RErudu.exe beside the test executable.
TEST_F(RepackClientCommand, BlankFolderMeansTheLaunchersOwnFolder) {
  install_client();
  start_site();
  auto answer = repack(" \n", "k");
  ASSERT_FALSE(answer.ok());
  const auto launcher_folder = current_executable_path()->parent_path();
  EXPECT_TRUE(answer.error().starts_with("Failed to open client executable " +
                                         (launcher_folder / "RErudu.exe").string()))
      << answer.error();
}

// Contrasts two kinds of failure: an exception is caught and reported behind the "Client repack
// task failed: " prefix, while an error the job returns itself comes through word for word.
TEST(RepackOnBlockingPool, AJobThatEndsAbnormallyAnswersTheTaskFailure) {
  Executor executor{1};
  auto answer = run_repack_on_blocking_pool(executor, []() -> Result<GameRepackStatus> {
    throw std::runtime_error("pool thread gave out");
  });
  ASSERT_FALSE(answer.ok());
  EXPECT_EQ(answer.error(), "Client repack task failed: pool thread gave out");

  auto passed = run_repack_on_blocking_pool(
      executor, []() -> Result<GameRepackStatus> { return fail("Failed to open data.003"); });
  ASSERT_FALSE(passed.ok());
  EXPECT_EQ(passed.error(), "Failed to open data.003");
}

TEST_F(RepackClientCommand, RepacksBesideLoopsOfPatchChecksNeverFail) {
  // A check settles the folder when no job runs; it must never make a job fail for that.
  install_client();
  start_site();
  // Uses the same "main" that install_client publishes for version "k".
  publish_patch_list("main", 0, LauncherPatchList{"main", 0, 0, {}});
  std::atomic<bool> repacks_done{false};
  std::atomic<int> check_failures{0};
  std::vector<std::thread> checks;
  for (int i = 0; i < 6; ++i) {
    checks.emplace_back([&] {
      // Each thread checks without pause until the flag is set, so checks can fall at any point of
      // a repack.
      while (!repacks_done) {
        if (!check_game_patches(state(), client_.path().string(), "k")) ++check_failures;
      }
    });
  }
  int failed = 0;
  std::string first_failure;
  for (int i = 0; i < 250; ++i) {
    auto answer = repack(client_.path().string());
    // The counter rises only on a failed answer, and the post-increment keeps the first message
    // alone. Failures are collected, not asserted here, because leaving the test early would
    // destroy joinable threads and terminate the process.
    if (!answer.ok() && failed++ == 0) first_failure = answer.error();
  }
  // Must come before the joins, or the checking loops would never end. After the joins the failure
  // count is final.
  repacks_done = true;
  for (auto& check : checks) check.join();
  EXPECT_EQ(failed, 0) << first_failure;
  EXPECT_EQ(check_failures, 0);
  for (const auto& entry : kEntries) {
    EXPECT_EQ(read_client_entry(client_.path(), entry.name).value(), entry.content);
  }
}

}  // namespace
}  // namespace launcher::testing
