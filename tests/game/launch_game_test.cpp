// The game start on a generated client whose "RErudu.exe" is a stand-in script that records its
// arguments and working folder, against the test site's account and game routes.
#include "game/launch_game.hpp"

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "auth/account_commands.hpp"
#include "game/client_archive.hpp"
#include "game/client_folder_lock.hpp"
#include "game/local_patch_manifest.hpp"
#include "game_site_fixture.hpp"
#include "state/session_cookies.hpp"
#include "support/session_fixture.hpp"
#include "support/without_root_override.hpp"

namespace launcher::testing {
namespace {

// Writes one line per argument to "args.txt" and its working folder to "cwd.txt", beside itself.
constexpr std::string_view kStandIn =
    "#!/bin/sh\n"
    "here=$(dirname \"$0\")\n"
    "pwd -P > \"$here/cwd.tmp\" && mv \"$here/cwd.tmp\" \"$here/cwd.txt\"\n"
    "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$here/args.tmp\"\n"
    "mv \"$here/args.tmp\" \"$here/args.txt\"\n";

class LaunchGame : public GameSiteTest {
 protected:
  // Builds a client whose patch record says `level`, then publishes it under the key "k", the same
  // key the tests pass to launch_game.
  void install_client(std::uint32_t level) {
    ASSERT_TRUE(write_game_client(client_.path(), {{"maps/field.map", "old field"}}).ok());
    write_file(client_.path() / "RErudu.exe", kStandIn);
    std::filesystem::permissions(client_.path() / "RErudu.exe", std::filesystem::perms::owner_all);
    LocalPatchManifest record = LocalPatchManifest::clean("k");
    record.patch_version = level;
    // Lists each step up to the level: level 2 would record patches 1 and 2, level 0 records none.
    for (std::uint32_t applied = 1; applied <= level; ++applied) {
      record.applied_patches.push_back(applied);
    }
    // The record is written under a temporary name first and renamed to its real name, so
    // "data.00C" appears complete or not at all.
    std::filesystem::rename(*write_local_patch_manifest_temp(client_.path(), record),
                            client_.path() / "data.00C");
    publish_clients(
        {{"k", "Grey Hollows", "main", false, {*sha256_file_hex(client_.path() / "RErudu.exe")}}});
  }
  // Starts the site with a session-store backed state.
  void start(std::map<std::string, std::string> cookies = {}) {
    start_site();
    PersistedCookies store = session_.empty_store();
    store.cookies = std::move(cookies);
    // Replaces the state that start_site() made with empty cookies. This one carries the store of
    // `session_`, which lets a test read back through stored_record() what was saved.
    state_ = std::make_unique<LauncherState>(site_->base_url(), *make_launcher_http_client(),
                                             std::move(store), std::nullopt);
  }
  // Works on the current state and sends a request, so call it after start() and not in a test
  // that counts requests.
  void sign_in() { ASSERT_TRUE(login(state(), "demo", "demo-pass").ok()); }

  // A client at level 0 in an emptied folder; with `cut_short`, beside what a repack cut short
  // after its journal left (successors of the same bytes, nothing swapped yet), which a settle
  // finishes. Answers the folder's names without those leftovers.
  std::set<std::string> reinstall_client(bool cut_short) {
    // Emptying the folder also removes the "args.txt" and "launcher.lock" of an earlier case, so
    // neither recorded() nor a check for the lock can see an old run.
    for (const auto& entry : std::filesystem::directory_iterator(client_.path())) {
      std::filesystem::remove_all(entry.path());
    }
    install_client(0);
    // Taken before the leftovers are added, so a caller can compare it with the folder after a
    // settle.
    const auto names = folder_names(client_.path());
    if (cut_short) {
      const auto at = [&](const std::string& name) { return client_.path() / name; };
      std::filesystem::copy_file(at("data.000"), at("data.000.patch.tmp"));
      std::filesystem::copy_file(at("data.000"), at("data.000.1.bak"));
      std::filesystem::copy_file(at("data.001"), at("data.001.repacked"));
      // The journal names the index backup copied above; the backup, the new index and the one
      // repacked pack are in place before it is written.
      write_file(at("data.000.repack.journal"),
                 "greyhollows-repack-journal 1\nindex-backup data.000.1.bak\npacks 1\nend\n");
    }
    return names;
  }

  // What the stand-in recorded, once it has run (it runs on its own, so wait for it).
  std::optional<std::pair<std::string, std::string>> recorded() {
    // The wait is bounded: it polls every 10 ms and gives up after a minute, so a client that
    // never ran fails the test instead of hanging it.
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (!std::filesystem::exists(client_.path() / "args.txt") &&
           std::chrono::steady_clock::now() < give_up) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (!std::filesystem::exists(client_.path() / "args.txt")) return std::nullopt;
    return std::pair{read_file(client_.path() / "args.txt"), read_file(client_.path() / "cwd.txt")};
  }

  // Owner of the session store behind the state that start() makes. TearDown() drops the state
  // before this member is destroyed.
  SessionFixture session_;
};

// Blanks around the account and key are trimmed and those inside are kept: " \tAnn  Lee " arrives
// as "Ann  Lee" with both inner spaces, and " otk 1 " as "otk 1".
TEST_F(LaunchGame, StartsTheClientWithSiteArgumentsAccountAndKeyThenAsksToExit) {
  struct Case {
    const char* name;
    const char* site_args;  // client-args.json, or null for the site's default
    std::optional<std::string> wine_prefix;
    std::string expected_args;
  };
  // The last case shows that an empty argument survives as an argument of its own: it is the blank
  // line between "-a b" and the quoted one. The prefix, whether unset, empty or a path, adds
  // nothing to the client's arguments.
  const Case cases[] = {
      {"default arguments, no prefix", nullptr, std::nullopt,
       "-lang:en\n/account:Ann  Lee\n/password:otk 1\n"},
      {"empty site array", "[]", "", "/account:Ann  Lee\n/password:otk 1\n"},
      {"arguments with blanks, a prefix", R"(["-a b", "", "--x=\"q\""])", "/home/p/prefix",
       "-a b\n\n--x=\"q\"\n/account:Ann  Lee\n/password:otk 1\n"},
  };
  install_client(0);
  // A list without files for level 0 means there is nothing to patch, so the start goes straight
  // on to the arguments.
  publish_patch_list("main", 0, {"main", 0, 1, {}});
  start();
  sign_in();
  for (const Case& c : cases) {
    // Without this file the site answers its default arguments, so an earlier case's file must not
    // stay behind.
    std::filesystem::remove(data_.path() / "client-args.json");
    if (c.site_args) write_file(data_.path() / "client-args.json", c.site_args);
    // Otherwise recorded() would return at once with the previous case's arguments.
    std::filesystem::remove(client_.path() / "args.txt");
    RecordingApp app;
    auto launched = launch_game(app, state(), " \tAnn  Lee ", " otk 1 ", client_.path().string(),
                                "k", c.wine_prefix);
    ASSERT_TRUE(launched.ok()) << c.name << ": " << launched.error();
    EXPECT_EQ(app.exit_code(), 0) << c.name;
    auto seen = recorded();
    ASSERT_TRUE(seen) << c.name;
    EXPECT_EQ(seen->first, c.expected_args) << c.name;
    EXPECT_EQ(seen->second, std::filesystem::canonical(client_.path()).string() + "\n") << c.name;
  }
}

TEST_F(LaunchGame, BlankAccountOrKeyIsRefusedBeforeAnyRequest) {
  install_client(0);
  // There is no sign_in() here, because the login itself would be a request and the check for an
  // empty request list would fail.
  start();
  EXPECT_EQ(launch_game(app_, state(), " \t", "k", client_.path().string(), "k", {}).error(),
            "Account name is required before launching.");
  EXPECT_EQ(launch_game(app_, state(), "Ann", "  ", client_.path().string(), "k", {}).error(),
            "One-time key is required before launching.");
  EXPECT_TRUE(site_->requests().empty());
  EXPECT_EQ(app_.exit_code(), std::nullopt);
}

TEST_F(LaunchGame, RefusedClientArgumentsAnswerTheEnvelopeAfterTakingTheCookies) {
  install_client(0);
  publish_patch_list("main", 0, {"main", 0, 1, {}});
  // The state holds a session cookie but never signed in on this site, beside an unrelated cookie.
  // The refusal has to drop the first and keep "theme", both in memory and in the stored record.
  start({{"gh_session", "forgotten"}, {"theme", "dark"}});
  auto launched = launch_game(app_, state(), "Ann", "otk", client_.path().string(), "k", {});
  EXPECT_EQ(launched.error(), "Sign in to start the game.");
  EXPECT_EQ(auth_cookie_header(state()), "theme=dark");
  EXPECT_EQ(session_.stored_record(), R"({"cookies":{"theme":"dark"},"login_name":null})");
  EXPECT_FALSE(std::filesystem::exists(client_.path() / "args.txt"));
  EXPECT_EQ(app_.exit_code(), std::nullopt);
}

TEST_F(LaunchGame, UnusableClientArgumentsOrAFailedStartLeaveTheLauncherRunning) {
  install_client(0);
  publish_patch_list("main", 0, {"main", 0, 1, {}});
  start();
  sign_in();
  const std::string folder = client_.path().string();
  auto answer = [](int status, std::string body) {
    test_site::Fault fault;
    fault.status = status;
    fault.body = std::move(body);
    return fault;
  };
  const struct {
    const char* name;
    std::optional<test_site::Fault> args_answer;  // none: the site's own arguments
    bool executable;
    std::string message_start;
    // The messages that end in a cause from elsewhere are checked by their start only, and must
    // then be longer than it, so that a cause is really named.
    bool whole;  // the message is exactly `message_start`
  } cases[] = {
      {"body that is no envelope", answer(200, "<html>"), true,
       "Failed to parse client args response: ", false},
      {"envelope without data", answer(200, R"({"status":200,"message":"OK"})"), true,
       "Client args response is missing data.", true},
      {"client that cannot be started", std::nullopt, false,
       "Failed to launch Grey Hollows from " + folder + ": ", false},
  };
  for (const auto& c : cases) {
    // Faults stay set until cleared, and the last case needs the site's own arguments to get as
    // far as starting the client.
    site_->clear_faults();
    if (c.args_answer) site_->set_fault("/api/auth/client-args", *c.args_answer);
    // Without any execute bit the file is still there but cannot be run, not even by root, so the
    // start itself fails rather than the search for the executable.
    std::filesystem::permissions(
        client_.path() / "RErudu.exe",
        c.executable ? std::filesystem::perms::owner_all
                     : std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    auto launched = launch_game(app_, state(), "Ann", "otk", folder, "k", {});
    ASSERT_FALSE(launched.ok()) << c.name;
    if (c.whole) {
      EXPECT_EQ(launched.error(), c.message_start) << c.name;
    } else {
      EXPECT_TRUE(launched.error().starts_with(c.message_start))
          << c.name << ": " << launched.error();
      EXPECT_GT(launched.error().size(), c.message_start.size()) << c.name;
    }
    EXPECT_EQ(app_.exit_code(), std::nullopt) << c.name;
  }
  EXPECT_FALSE(std::filesystem::exists(client_.path() / "args.txt"));
}

TEST_F(LaunchGame, PatchesTheClientBeforeStartingIt) {
  add_patch_file("field-1", "the new field");
  install_client(0);
  start();
  // Published after start(), since patch_entry() needs the running site's address for the file's
  // URL.
  publish_patch_list("main", 0,
                     {"main", 0, 1, {patch_entry("field-1", "the new field", "maps/field.map")}});
  sign_in();
  auto launched = launch_game(app_, state(), "Ann", "otk", client_.path().string(), "k", {});
  ASSERT_TRUE(launched.ok()) << launched.error();
  EXPECT_EQ(*read_client_entry(client_.path(), "maps/field.map"), "the new field");
  // The list for level 0 leads to level 1, and the client's own record must say so after the
  // patch.
  EXPECT_EQ(read_local_patch_manifest(client_.path(), "k")->patch_version, 1u);
  EXPECT_FALSE(app_.events().empty());
  EXPECT_TRUE(recorded());
  EXPECT_EQ(app_.exit_code(), 0);
}

// The start writes only to patch or to settle a job cut short, and only then makes and locks
// "launcher.lock".
TEST_F(LaunchGame, TakesTheFoldersLockOnlyWhenItWrites) {
  // Needed by one case only, but patch files have to be there before the site starts, so it is
  // added once for all.
  add_patch_file("field-1", "the new field");
  start();
  sign_in();
  const struct {
    const char* name;
    bool patch;
    bool cut_short;
    bool locked;
    std::string field;
  } cases[] = {
      {"nothing to patch", false, false, false, "old field"},
      {"a patch", true, false, true, "the new field"},
      {"a repack cut short", false, true, true, "old field"},
  };
  for (const auto& c : cases) {
    auto names = reinstall_client(c.cut_short);
    std::vector<LauncherPatchFile> files;
    if (c.patch) files.push_back(patch_entry("field-1", "the new field", "maps/field.map"));
    publish_patch_list("main", 0, {"main", 0, 1, files});
    RecordingApp app;
    auto launched = launch_game(app, state(), "Ann", "otk", client_.path().string(), "k", {});
    ASSERT_TRUE(launched.ok()) << c.name << ": " << launched.error();
    EXPECT_TRUE(recorded()) << c.name;
    EXPECT_EQ(app.exit_code(), 0) << c.name;
    EXPECT_EQ(std::filesystem::exists(client_.path() / "launcher.lock"), c.locked) << c.name;
    EXPECT_EQ(*read_client_entry(client_.path(), "maps/field.map"), c.field) << c.name;
    names.insert({"args.txt", "cwd.txt"});
    EXPECT_EQ(client_file_names(client_.path()), names) << c.name;
  }
}

// A job of another launcher between its apply and its repack leaves nothing to settle, yet it
// holds the folder: a start that would write nothing still waits for it to end, and then starts.
TEST_F(LaunchGame, AStartThatWritesNothingDoesNotRunBesideAJob) {
  start();
  sign_in();
  reinstall_client(false);
  publish_patch_list("main", 0, {"main", 0, 1, {}});
  {
    // The test plays the other launcher by holding the lock itself. The lock is released at the
    // end of this block, which is what lets the second start below succeed.
    auto job = ClientFolderLock::acquire(client_.path());
    ASSERT_TRUE(job.ok()) << job.error();
    RecordingApp app;
    // The call returns while `job` is still held: the start is refused with a message to try
    // again, it does not block until the lock is free.
    auto refused = launch_game(app, state(), "Ann", "otk", client_.path().string(), "k", {});
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error(),
              "Another download, patch or repack is already running in the client folder " +
                  client_.path().string() + ". Try again when it has finished.");
    EXPECT_EQ(app.exit_code(), std::nullopt);
    EXPECT_FALSE(std::filesystem::exists(client_.path() / "args.txt"));
  }
  RecordingApp app;
  auto launched = launch_game(app, state(), "Ann", "otk", client_.path().string(), "k", {});
  ASSERT_TRUE(launched.ok()) << launched.error();
  EXPECT_TRUE(recorded());
  EXPECT_EQ(app.exit_code(), 0);
}

// Installed by another user (0755): the player may start what needs no writing, and a start that
// needs to write says why it cannot, with nothing started and the folder as it was.
TEST_F(LaunchGame, AFolderThePlayerCannotWriteStartsWhenNothingNeedsWriting) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as a second user";
  add_patch_file("field-1", "the new field");
  start();
  sign_in();
  const std::string refused =
      "Failed to lock the client folder " + client_.path().string() + ": Permission denied";
  const struct {
    const char* name;
    bool patch;
    bool cut_short;
    std::string error;  // empty: started
  } cases[] = {
      {"nothing to patch", false, false, ""},
      {"a patch", true, false, refused},
      {"a repack cut short", false, true, refused},
  };
  for (const auto& c : cases) {
    reinstall_client(c.cut_short);
    std::vector<LauncherPatchFile> files;
    if (c.patch) files.push_back(patch_entry("field-1", "the new field", "maps/field.map"));
    publish_patch_list("main", 0, {"main", 0, 1, files});
    // install_client() gives rights to the owner only. Once the file belongs to another user, the
    // player needs the read and execute bits for others to run it.
    std::filesystem::permissions(
        client_.path() / "RErudu.exe",
        std::filesystem::perms::owner_all | std::filesystem::perms::group_read |
            std::filesystem::perms::group_exec | std::filesystem::perms::others_read |
            std::filesystem::perms::others_exec);
    // Runs in each case because reinstall_client() has just created new files as root. Mode 0755
    // lets the player enter and list the folder but not write in it.
    const std::string give_away = "chown -R nobody:nogroup '" + client_.path().string() +
                                  "' && chmod 0755 '" + client_.path().string() + "'";
    ASSERT_EQ(std::system(give_away.c_str()), 0) << give_away;
    const auto names = folder_names(client_.path());
    RecordingApp app;
    Result<void> launched;
    {
      // Limited to the start itself: the next case's reinstall_client() must again be able to
      // empty and fill a folder that now belongs to nobody.
      WithoutRootOverride player;
      ASSERT_TRUE(player.active()) << c.name;
      launched = launch_game(app, state(), "Ann", "otk", client_.path().string(), "k", {});
    }
    if (c.error.empty()) {
      ASSERT_TRUE(launched.ok()) << c.name << ": " << launched.error();
      EXPECT_TRUE(recorded()) << c.name;
      EXPECT_EQ(app.exit_code(), 0) << c.name;
      auto started = names;
      started.insert({"args.txt", "cwd.txt"});
      EXPECT_EQ(folder_names(client_.path()), started) << c.name;
    } else {
      // A start that wrongly succeeds has no error to read, so it is shown as "<started>" in the
      // failure text.
      EXPECT_EQ(launched.ok() ? "<started>" : launched.error(), c.error) << c.name;
      EXPECT_EQ(app.exit_code(), std::nullopt) << c.name;
      EXPECT_EQ(folder_names(client_.path()), names) << c.name;
      EXPECT_TRUE(app.events().empty()) << c.name;
    }
    // True of the patch case too: the refusal comes before anything is staged for level 1 or
    // written to the client.
    EXPECT_EQ(*read_client_entry(client_.path(), "maps/field.map"), "old field") << c.name;
    EXPECT_FALSE(std::filesystem::exists(stage_dir(1))) << c.name;
  }
}

TEST_F(LaunchGame, MissingExecutableIsNamedWithItsFolder) {
  // Asks for the command directly, without a site or a state; the client folder is still empty, so
  // the executable is missing.
  EXPECT_EQ(game_launch_command(client_.path(), std::nullopt, {}, "Ann", "k").error(),
            "Client executable RErudu.exe was not found in " + client_.path().string() + ".");
}

}  // namespace
}  // namespace launcher::testing
