// install_self_update run as a real process: a copy of the command runner in a temporary
// install folder, a stand-in updater beside it, and the local test site publishing packages.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <regex>

#include "game/checked_record.hpp"
#include "invoke_process.hpp"
#include "lib/sha256.hpp"
#include "support/as_nobody.hpp"
#include "support/as_player.hpp"
#include "test_site.hpp"
#include "test_support.hpp"  // the updater tests' temporary folders and files
#include "updater/update_handover.hpp"

namespace launcher {
namespace {

namespace fs = std::filesystem;
using launcher::testing::as_nobody;
using launcher::testing::as_player;
using nlohmann::json;
using updater::testing::read_file;
using updater::testing::read_lines;
using updater::testing::wait_until;
using updater::testing::write_file;

constexpr std::size_t kPackageSize = 300000;  // several chunks on the way

// Runs the runner in a mount namespace of its own, made by an unprivileged user namespace, in
// which `folder` is mounted read-only.
std::vector<std::string> with_read_only(const fs::path& folder) {
  return {"/usr/bin/unshare",
          "--user",
          "--map-root-user",
          "--mount",
          "/bin/sh",
          "-c",
          R"(mount --bind "$0" "$0" && mount -o remount,bind,ro "$0" && exec "$@")",
          folder.string()};
}

bool user_namespaces_available() {
  return std::system("/usr/bin/unshare --user --map-root-user --mount true") == 0;
}

void give_to_nobody(const fs::path& path) {
  ASSERT_EQ(::chown(path.c_str(), 65534, 65534), 0) << path;
}

json progress(const std::string& stage, const std::string& message, json downloaded = nullptr,
              json total = nullptr) {
  return {{"stage", stage}, {"message", message}, {"downloaded", downloaded}, {"total", total}};
}

class InstallSelfUpdate : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(site_.start());
    fs::create_directories(install_);
    fs::create_directories(tmp_);
    fs::copy_file(LAUNCHER_INVOKE_PROGRAM, runner_);
    for (std::size_t i = 0; i < kPackageSize; ++i) {
      package_bytes_ += static_cast<char>((i * 7919) >> 3);
    }
    write_file(data_ / "launcher" / "packages" / "update-0.2.0.zip", package_bytes_);
  }

  // Records its arguments, one a line, beside itself.
  static constexpr const char* kStandInUpdater =
      "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$(dirname \"$0\")/updater-args.txt\"\n";
  void install_stand_in_updater(const fs::path& file) {
    write_file(file, kStandInUpdater);
    fs::permissions(file, fs::perms::owner_all);
  }
  void install_stand_in_updater() { install_stand_in_updater(install_ / "updater"); }
  bool updater_started(std::chrono::milliseconds within) const {
    return wait_until([&] { return fs::exists(install_ / "updater-args.txt"); }, within);
  }
  // A refused install answers before it would start the updater, so nothing comes later.
  bool updater_ran() const { return fs::exists(install_ / "updater-args.txt"); }

  void publish(const std::string& version, const std::string& url, const std::string& sha256) {
    write_file(data_ / "launcher" / "linux" / "version.json",
               json{{"version", version}, {"url", url}, {"sha256", sha256}}.dump());
  }
  std::string package_url(const std::string& suffix = "") const {
    return site_.base_url() + "/launcher/packages/update-0.2.0.zip" + suffix;
  }
  std::string manifest_url() const { return site_.base_url() + "/launcher/linux/version.json"; }

  testing::InvokeRun invoke(const std::string& command,
                            const std::vector<std::string>& wrapper = {}) {
    return testing::run_invoke(
        runner_, command,
        {{"ZQ_LAUNCHER_UPDATE_URL", manifest_url()}, {"TMPDIR", tmp_}, {"XDG_CACHE_HOME", cache_}},
        temp_.path() / "printed.txt", wrapper);
  }
  testing::InvokeRun install(const std::vector<std::string>& wrapper = {}) {
    return invoke("install_self_update", wrapper);
  }

  // The stand-in updater, the offer of 0.2.0 and an own update folder.
  void offer_with_update_folder() {
    install_stand_in_updater();
    publish("0.2.0", package_url(), sha256_bytes_hex(package_bytes_));
    fs::create_directories(updates_folder());
    fs::permissions(updates_folder(), fs::perms::owner_all);
  }
  // The same, beside records that `prepare` puts into an own
  // update folder and the folder next to it, which it answers.
  fs::path offer_beside_records(void (*prepare)(const fs::path& updates, const fs::path& outside)) {
    offer_with_update_folder();
    const fs::path outside = temp_.path() / "outside";
    fs::create_directories(outside);
    prepare(updates_folder(), outside);
    return outside;
  }

  fs::path app_cache() const { return cache_ / "com.greyhollows.launcher"; }
  fs::path updates_folder() const { return app_cache() / "launcher-updates"; }
  fs::path handover_record() const { return updates_folder() / kHandoverRecordName; }
  // What the update folder holds besides the record of the last handover.
  std::vector<fs::path> packages() const {
    std::vector<fs::path> found;
    for (const auto& entry : fs::directory_iterator(updates_folder())) {
      if (entry.path() != handover_record()) found.push_back(entry);
    }
    return found;
  }
  std::vector<std::string> requested_paths() const {
    std::vector<std::string> paths;
    for (const auto& request : site_.requests()) paths.push_back(request.path);
    return paths;
  }

  updater::testing::TempFolder temp_;
  const fs::path install_ = temp_.path() / "install";
  const fs::path tmp_ = temp_.path() / "tmp";
  const fs::path data_ = temp_.path() / "site";
  const fs::path cache_ = temp_.path() / "cache";
  const fs::path runner_ = install_ / "launcher-invoke";
  std::string package_bytes_;
  test_site::TestSite site_{data_};
};

TEST_F(InstallSelfUpdate, CurrentLauncherAnswersFalseAndCreatesNothing) {
  install_stand_in_updater();
  publish("0.1.9", package_url(), sha256_bytes_hex(package_bytes_));

  auto run = install();
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.answer, (json{{"ok", false}}));
  EXPECT_EQ(run.events, (std::vector<json>{
                            progress("checking", "Checking launcher updates at " + manifest_url()),
                            progress("idle", "Launcher 0.1.9 is already up to date.")}));
  EXPECT_FALSE(fs::exists(updates_folder()));
  EXPECT_EQ(requested_paths(), std::vector<std::string>{"/launcher/linux/version.json"});
  EXPECT_FALSE(updater_ran());
}

TEST_F(InstallSelfUpdate, MissingUpdaterFailsBeforeAnyDownload) {
  publish("0.2.0", package_url(), sha256_bytes_hex(package_bytes_));

  auto run = install();
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.answer,
            (json{{"error", "Updater helper not found at " + (install_ / "updater").string() +
                                ". The launcher needs updater next to the main "
                                "executable."}}));
  EXPECT_EQ(
      run.events,
      (std::vector<json>{progress("checking", "Checking launcher updates at " + manifest_url())}));
  EXPECT_FALSE(fs::exists(updates_folder()));
  EXPECT_EQ(requested_paths(), std::vector<std::string>{"/launcher/linux/version.json"});
}

// What a replacement of the updater cut short can leave where the updater should be: nothing,
// and beside it "updater.new" and the finalizing copy.
struct CutShortSwapCase {
  const char* label;
  // Puts the staged updater into `install`; `outside` is a folder beside it.
  void (*stage)(const fs::path& install, const fs::path& outside);
  bool needs_root;
  bool finished;  // the staged file is a complete new updater, which the launcher puts in place
};

class UpdaterReplacementCutShort : public InstallSelfUpdate,
                                   public ::testing::WithParamInterface<CutShortSwapCase> {};

TEST_P(UpdaterReplacementCutShort, IsFinishedOnlyWithACompleteStagedUpdater) {
  const CutShortSwapCase& c = GetParam();
  if (c.needs_root && ::geteuid() != 0) GTEST_SKIP() << "needs root to act as a second user";
  const fs::path outside = temp_.path() / "outside";
  fs::create_directories(outside);
  install_stand_in_updater(outside / "updater");
  c.stage(install_, outside);
  write_file(install_ / "updater.swap", "the old updater's finalizing copy");
  publish("0.2.0", package_url(), sha256_bytes_hex(package_bytes_));

  auto run = install();
  EXPECT_EQ(read_file(outside / "updater"), kStandInUpdater);
  if (!c.finished) {
    EXPECT_EQ(run.answer,
              (json{{"error", "Updater helper not found at " + (install_ / "updater").string() +
                                  ". The launcher needs updater next to the main executable."}}));
    EXPECT_FALSE(fs::exists(fs::symlink_status(install_ / "updater")));
    EXPECT_TRUE(fs::exists(fs::symlink_status(install_ / "updater.new")));
    EXPECT_EQ(requested_paths(), std::vector<std::string>{"/launcher/linux/version.json"});
    return;
  }
  EXPECT_EQ(run.answer, (json{{"ok", true}}));
  EXPECT_EQ(read_file(install_ / "updater"), kStandInUpdater);
  EXPECT_FALSE(fs::exists(install_ / "updater.new"));
  ASSERT_TRUE(updater_started(std::chrono::minutes(1)));
  EXPECT_TRUE(wait_until([&] { return read_lines(install_ / "updater-args.txt").size() == 6; }));
  EXPECT_EQ(read_lines(install_ / "updater-args.txt")[3], install_.string());
}

INSTANTIATE_TEST_SUITE_P(
    Staged, UpdaterReplacementCutShort,
    ::testing::Values(
        CutShortSwapCase{"complete_new_updater",
                         [](const fs::path& install, const fs::path& outside) {
                           fs::copy_file(outside / "updater", install / "updater.new");
                         },
                         false, true},
        CutShortSwapCase{"a_link",
                         [](const fs::path& install, const fs::path& outside) {
                           fs::create_symlink(outside / "updater", install / "updater.new");
                         },
                         false, false},
        CutShortSwapCase{"a_folder",
                         [](const fs::path& install, const fs::path&) {
                           fs::create_directory(install / "updater.new");
                         },
                         false, false},
        CutShortSwapCase{"another_users_file",
                         [](const fs::path& install, const fs::path& outside) {
                           fs::copy_file(outside / "updater", install / "updater.new");
                           ASSERT_EQ(::chown((install / "updater.new").c_str(), 65534, 65534), 0);
                         },
                         true, false}),
    [](const auto& info) { return std::string(info.param.label); });

struct DownloadCase {
  const char* label;
  const char* url_suffix;
  bool digest_upper_case_with_blanks;
  bool without_content_length;
  std::vector<std::string> query_names;  // before "ver", which always comes last
};

class SuccessfulInstall : public InstallSelfUpdate,
                          public ::testing::WithParamInterface<DownloadCase> {};

TEST_P(SuccessfulInstall, DownloadsVerifiesStartsTheUpdaterAndEnds) {
  const DownloadCase& c = GetParam();
  install_stand_in_updater();
  std::string digest = sha256_bytes_hex(package_bytes_);
  if (c.digest_upper_case_with_blanks) {
    std::transform(digest.begin(), digest.end(), digest.begin(), ::toupper);
    digest = " \t" + digest + " \n";
  }
  publish("0.2.0", package_url(c.url_suffix), digest);

  auto run = install();
  EXPECT_EQ(run.answer, (json{{"ok", true}}));
  EXPECT_EQ(run.exit_code, 0);

  // The package request carried the digest trimmed, in the manifest's letter case, last.
  auto requests = site_.requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[1].path, "/launcher/packages/update-0.2.0.zip");
  std::vector<std::pair<std::string, std::string>> expected_query;
  for (const std::string& name : c.query_names) {
    expected_query.emplace_back(name, name == "channel" ? "stable" : "");
  }
  const std::string trimmed = digest.substr(digest.find_first_not_of(" \t"), 64);
  expected_query.emplace_back("ver", trimmed);
  EXPECT_EQ(requests[1].query, expected_query);

  // checking, the announced download, one event per chunk, verifying, installing.
  json total = c.without_content_length ? json(nullptr) : json(kPackageSize);
  ASSERT_GE(run.events.size(), 6u);
  EXPECT_EQ(run.events[0], progress("checking", "Checking launcher updates at " + manifest_url()));
  EXPECT_EQ(run.events[1], progress("downloading", "Downloading launcher update package 0.2.0", 0));
  std::uint64_t previous = 0;
  for (std::size_t i = 2; i + 2 < run.events.size(); ++i) {
    const json& event = run.events[i];
    EXPECT_EQ(event["stage"], "downloading");
    EXPECT_EQ(event["message"], "Downloading launcher update package");
    EXPECT_GT(event["downloaded"].get<std::uint64_t>(), previous);
    EXPECT_EQ(event["total"], total);
    previous = event["downloaded"].get<std::uint64_t>();
  }
  EXPECT_EQ(previous, kPackageSize);
  EXPECT_EQ(run.events[run.events.size() - 2],
            progress("verifying", "Verifying launcher update package", kPackageSize, total));
  EXPECT_EQ(run.events.back(), progress("installing", "Launching updater helper"));

  auto written = packages();
  ASSERT_EQ(written.size(), 1u);
  EXPECT_TRUE(std::regex_match(written[0].filename().string(),
                               std::regex(R"(0\.2\.0-[0-9]+-[1-9][0-9]*-portable-update\.zip)")));
  EXPECT_EQ(read_file(written[0]), package_bytes_);
  EXPECT_EQ(fs::status(updates_folder()).permissions(), fs::perms::owner_all);
  EXPECT_EQ(fs::status(written[0]).permissions(), fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_TRUE(fs::is_empty(tmp_));

  ASSERT_TRUE(updater_started(std::chrono::minutes(1)));
  EXPECT_TRUE(wait_until([&] { return read_lines(install_ / "updater-args.txt").size() == 6; }));
  EXPECT_EQ(read_lines(install_ / "updater-args.txt"),
            (std::vector<std::string>{"--package", written[0].string(), "--install-dir",
                                      install_.string(), "--restart", runner_.string()}));
}

INSTANTIATE_TEST_SUITE_P(
    Downloads, SuccessfulInstall,
    ::testing::Values(DownloadCase{"plain_address", "", false, false, {}},
                      DownloadCase{"address_with_query_and_upper_case_digest",
                                   "?channel=stable",
                                   true,
                                   false,
                                   {"channel"}},
                      DownloadCase{"without_content_length", "?chunked", false, true, {"chunked"}}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(InstallSelfUpdate, PackageStatus404LeavesNoPackageFile) {
  install_stand_in_updater();
  write_file(data_ / "launcher" / "linux" / "version.json",
             json{{"version", "0.2.0"},
                  {"url", site_.base_url() + "/launcher/packages/missing.zip"},
                  {"sha256", sha256_bytes_hex(package_bytes_)}}
                 .dump());

  auto run = install();
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.answer,
            (json{{"error", "Launcher update package download failed with status 404 Not Found"}}));
  EXPECT_EQ(run.events.back(),
            progress("downloading", "Downloading launcher update package 0.2.0", 0));
  EXPECT_TRUE(packages().empty());
  EXPECT_FALSE(updater_ran());
}

TEST_F(InstallSelfUpdate, PackagesFailingTheirDigestAreRemovedWhateverTheirVersion) {
  install_stand_in_updater();
  for (const char* version : {"0.2.0", "0.2.1", "0.3.0-beta.1", "1.0.0+build.7", "2.0.0"}) {
    publish(version, package_url(), sha256_bytes_hex("other bytes"));

    auto run = install();
    EXPECT_EQ(run.exit_code, 1) << version;
    EXPECT_EQ(run.answer,
              (json{{"error", "Downloaded launcher update package failed SHA-256 verification."}}))
        << version;
    EXPECT_EQ(run.events.back(), progress("verifying", "Verifying launcher update package",
                                          kPackageSize, kPackageSize))
        << version;
    EXPECT_TRUE(packages().empty()) << version;
  }
  EXPECT_FALSE(updater_ran());
}

TEST_F(InstallSelfUpdate, ADownloadCutShortLeavesNoPackage) {
  install_stand_in_updater();
  publish("0.2.0", package_url(), sha256_bytes_hex(package_bytes_));
  test_site::Fault cut;
  cut.cut_after = kPackageSize / 2;
  site_.set_fault("/launcher/packages/update-0.2.0.zip", cut);

  auto run = install();
  EXPECT_EQ(run.exit_code, 1);
  ASSERT_TRUE(run.answer.contains("error")) << run.answer.dump();
  EXPECT_TRUE(
      run.answer["error"].get<std::string>().starts_with("Failed while downloading update: "))
      << run.answer.dump();
  EXPECT_TRUE(packages().empty());
  EXPECT_FALSE(updater_ran());
}

// A process id that no process has now: that of a child that has ended.
pid_t ended_process_id() {
  const pid_t child = ::fork();
  if (child == 0) ::_exit(0);
  ::waitpid(child, nullptr, 0);
  return child;
}

struct EarlierPackagesCase {
  const char* label;
  bool digest_matches;
};

class EarlierPackages : public InstallSelfUpdate,
                        public ::testing::WithParamInterface<EarlierPackagesCase> {};

// The update folder is the user's, shared by every launcher of the user: a download removes only
// the packages that launchers which have ended left (cut short, or never handed over), named with
// their process id. A package of a launcher still running may be downloading or handed over, and
// one of an earlier launcher, named without it, cannot be told apart: they stay.
TEST_P(EarlierPackages, OfLaunchersThatEndedAreRemovedWhenADownloadStarts) {
  install_stand_in_updater();
  const bool digest_matches = GetParam().digest_matches;
  publish("0.2.0", package_url(),
          sha256_bytes_hex(digest_matches ? package_bytes_ : std::string("other bytes")));
  const std::string ended = std::to_string(ended_process_id());
  const std::string running = std::to_string(::getpid());
  for (const std::string& name :
       {"0.2.0-100-" + ended + "-portable-update.zip", "0.1.5-7-" + ended + "-portable-update.zip",
        "0.3.0-rc.1-200-" + ended + "-portable-update.zip",
        "9.9.9+b.2-1-" + ended + "-portable-update.zip"}) {
    write_file(updates_folder() / name, "failed before");
  }
  // Not packages of ended launchers by their name or their kind: they stay, and no link is
  // followed.
  const std::vector<std::string> files = {"0.2.0-100-" + running + "-portable-update.zip",
                                          "0.2.0-100-portable-update.zip", "0.2.0-notes.txt",
                                          "0.2.0-x1-" + ended + "-portable-update.zip",
                                          "v0.2.0-1-" + ended + "-portable-update.zip"};
  for (const std::string& name : files) write_file(updates_folder() / name, "kept");
  const std::string folder = "0.4.0-1-" + ended + "-portable-update.zip";
  const std::string link = "0.5.0-1-" + ended + "-portable-update.zip";
  fs::create_directory(updates_folder() / folder);
  write_file(temp_.path() / "elsewhere.zip", "someone's file");
  fs::create_symlink(temp_.path() / "elsewhere.zip", updates_folder() / link);
  std::vector<std::string> others = files;
  others.insert(others.end(), {folder, link});

  auto run = install();
  EXPECT_EQ(run.answer.contains("ok"), digest_matches) << run.answer.dump();
  std::vector<std::string> left;
  for (const fs::path& file : packages()) {
    const std::string name = file.filename().string();
    if (std::find(others.begin(), others.end(), name) == others.end()) left.push_back(name);
  }
  for (const std::string& name : files) EXPECT_EQ(read_file(updates_folder() / name), "kept");
  EXPECT_TRUE(fs::is_directory(updates_folder() / folder));
  EXPECT_TRUE(fs::is_symlink(updates_folder() / link));
  EXPECT_EQ(read_file(temp_.path() / "elsewhere.zip"), "someone's file");
  if (!digest_matches) {
    EXPECT_TRUE(left.empty()) << ::testing::PrintToString(left);
    return;
  }
  ASSERT_EQ(left.size(), 1u) << ::testing::PrintToString(left);
  EXPECT_TRUE(
      std::regex_match(left[0], std::regex(R"(0\.2\.0-[0-9]+-[1-9][0-9]*-portable-update\.zip)")));
  EXPECT_TRUE(read_file(updates_folder() / left[0]) == package_bytes_);
}

INSTANTIATE_TEST_SUITE_P(Downloads, EarlierPackages,
                         ::testing::Values(EarlierPackagesCase{"installed", true},
                                           EarlierPackagesCase{"failing_its_digest", false}),
                         [](const auto& info) { return std::string(info.param.label); });

TEST_F(InstallSelfUpdate, AnOwnUpdateFolderOpenToOthersIsClosedBeforeUse) {
  install_stand_in_updater();
  publish("0.2.0", package_url(), sha256_bytes_hex(package_bytes_));
  fs::create_directories(updates_folder());
  fs::permissions(updates_folder(), fs::perms::all);

  auto run = install();
  EXPECT_EQ(run.answer, (json{{"ok", true}}));
  EXPECT_EQ(fs::status(updates_folder()).permissions(), fs::perms::owner_all);
  ASSERT_EQ(packages().size(), 1u);
  EXPECT_EQ(read_file(packages()[0]), package_bytes_);
}

struct ForeignFolderCase {
  const char* label;
  bool app_folder_open_to_others;  // made by the user 0777 before the other user acts
  bool closed_again;               // and then narrowed to 0755
  std::string prepare;             // run as nobody in the cache folder
  std::string refused;             // the folder named in the refusal, below the cache folder
  std::string reason;
};

class UpdateFolderPreparedByAnotherUser : public InstallSelfUpdate,
                                          public ::testing::WithParamInterface<ForeignFolderCase> {
};

TEST_P(UpdateFolderPreparedByAnotherUser, IsRefusedAndNothingIsWrittenThroughIt) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as a second user";
  const ForeignFolderCase& c = GetParam();
  install_stand_in_updater();
  publish("0.2.0", package_url(), sha256_bytes_hex(package_bytes_));
  // A cache folder that everyone may write to (as /tmp), where the other user prepares things.
  fs::permissions(temp_.path(), fs::perms::owner_all | fs::perms::others_exec);
  fs::create_directories(cache_);
  fs::permissions(cache_, fs::perms::all | fs::perms::sticky_bit);
  if (c.app_folder_open_to_others) {
    fs::create_directories(app_cache());
    fs::permissions(app_cache(), fs::perms::all);
  }
  as_nobody("cd " + cache_.string() + " && mkdir -m 777 theirs && " + c.prepare);
  if (c.closed_again) {
    fs::permissions(app_cache(), fs::perms::owner_all | fs::perms::group_read |
                                     fs::perms::group_exec | fs::perms::others_read |
                                     fs::perms::others_exec);
  }

  auto run = install();
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.answer,
            (json{{"error", "Update folder " + (cache_ / c.refused).string() + c.reason}}));
  EXPECT_EQ(requested_paths(), std::vector<std::string>{"/launcher/linux/version.json"});
  EXPECT_TRUE(fs::is_empty(cache_ / "theirs"));
  EXPECT_FALSE(updater_ran());
}

INSTANTIATE_TEST_SUITE_P(
    Prepared, UpdateFolderPreparedByAnotherUser,
    ::testing::Values(ForeignFolderCase{"app_folder_of_theirs", false, false,
                                        "mkdir -m 777 com.greyhollows.launcher",
                                        "com.greyhollows.launcher", " belongs to another user"},
                      ForeignFolderCase{"app_folder_a_link", false, false,
                                        "ln -s theirs com.greyhollows.launcher",
                                        "com.greyhollows.launcher", " is a link"},
                      ForeignFolderCase{"app_folder_open_to_them", true, false, "true",
                                        "com.greyhollows.launcher", " is writable by other users"},
                      ForeignFolderCase{"update_folder_of_theirs", true, true,
                                        "mkdir -m 777 com.greyhollows.launcher/launcher-updates",
                                        "com.greyhollows.launcher/launcher-updates",
                                        " belongs to another user"},
                      ForeignFolderCase{"update_folder_a_link", true, true,
                                        "ln -s ../theirs com.greyhollows.launcher/launcher-updates",
                                        "com.greyhollows.launcher/launcher-updates", " is a link"}),
    [](const auto& info) { return std::string(info.param.label); });

// A system-wide install, or one of another account: the player cannot replace the launcher's
// files, so the update fails at once, naming the folder, before anything is downloaded; the
// player's own files in a folder open to all still update.
struct InstallFolderCase {
  const char* label;
  // Gives the install folder, the runner and the stand-in updater their owners and modes.
  void (*prepare)(const fs::path& install, const fs::path& runner, const fs::path& updater);
  bool needs_second_user;  // `prepare` gives files to another user
  bool read_only_mount;
  const char* cause;  // refused with this cause, the install folder in place of "{install}"
  bool installs;
};

class InstallFolderOfThePlayer : public InstallSelfUpdate,
                                 public ::testing::WithParamInterface<InstallFolderCase> {};

TEST_P(InstallFolderOfThePlayer, IsCheckedBeforeAnyDownload) {
  const InstallFolderCase& c = GetParam();
  if (c.needs_second_user && ::geteuid() != 0) GTEST_SKIP() << "needs root to act as a second user";
  if (c.read_only_mount && !user_namespaces_available()) {
    GTEST_SKIP() << "needs user namespaces to mount a folder read-only";
  }
  install_stand_in_updater();
  publish("0.2.0", package_url(), sha256_bytes_hex(package_bytes_));
  c.prepare(install_, runner_, install_ / "updater");

  auto run = install(c.read_only_mount ? with_read_only(install_) : as_player());
  if (c.installs) {
    EXPECT_EQ(run.answer, (json{{"ok", true}}));
    ASSERT_EQ(packages().size(), 1u);
    EXPECT_TRUE(updater_started(std::chrono::minutes(1)));
    return;
  }
  std::string cause = c.cause;
  if (const auto at = cause.find("{install}"); at != std::string::npos) {
    cause.replace(at, 9, install_.string());
  }
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.answer,
            (json{{"error", "Launcher update 0.2.0 cannot be installed: " + install_.string() +
                                " cannot be written by this account (" + cause +
                                "); the update needs an account that can write it."}}));
  EXPECT_EQ(
      run.events,
      (std::vector<json>{progress("checking", "Checking launcher updates at " + manifest_url())}));
  EXPECT_EQ(requested_paths(), std::vector<std::string>{"/launcher/linux/version.json"});
  EXPECT_FALSE(fs::exists(updates_folder()));
}

INSTANTIATE_TEST_SUITE_P(
    Folders, InstallFolderOfThePlayer,
    ::testing::Values(
        InstallFolderCase{"own_folder", [](const fs::path&, const fs::path&, const fs::path&) {},
                          false, false, "", true},
        InstallFolderCase{"folder_of_another_user",
                          [](const fs::path& install, const fs::path&, const fs::path&) {
                            give_to_nobody(install);
                            fs::permissions(install, fs::perms::owner_all | fs::perms::group_read |
                                                         fs::perms::group_exec |
                                                         fs::perms::others_read |
                                                         fs::perms::others_exec);
                          },
                          true, false, "Permission denied", false},
        InstallFolderCase{"read_only_file_system",
                          [](const fs::path&, const fs::path&, const fs::path&) {}, false, true,
                          "Read-only file system", false},
        InstallFolderCase{"own_files_in_a_sticky_folder_open_to_all",
                          [](const fs::path& install, const fs::path&, const fs::path&) {
                            give_to_nobody(install);
                            fs::permissions(install, fs::perms::all | fs::perms::sticky_bit);
                          },
                          true, false, "", true},
        InstallFolderCase{"their_launcher_in_a_sticky_folder",
                          [](const fs::path& install, const fs::path& runner, const fs::path&) {
                            give_to_nobody(install);
                            fs::permissions(install, fs::perms::all | fs::perms::sticky_bit);
                            give_to_nobody(runner);
                          },
                          true, false,
                          "{install}/launcher-invoke belongs to another user, and the folder's "
                          "sticky bit lets only its owner replace it",
                          false},
        InstallFolderCase{"their_updater_in_a_sticky_folder",
                          [](const fs::path& install, const fs::path&, const fs::path& updater) {
                            give_to_nobody(install);
                            fs::permissions(install, fs::perms::all | fs::perms::sticky_bit);
                            fs::permissions(updater, fs::perms::group_exec | fs::perms::others_exec,
                                            fs::perm_options::add);
                            give_to_nobody(updater);
                          },
                          true, false,
                          "{install}/updater belongs to another user, and the folder's sticky "
                          "bit lets only its owner replace it",
                          false}),
    [](const auto& info) { return std::string(info.param.label); });

// The update folder's errors name the file they are about.
TEST_F(InstallSelfUpdate, AnUpdateFolderThePlayerCannotWriteIsNamedInTheError) {
  install_stand_in_updater();
  publish("0.2.0", package_url(), sha256_bytes_hex(package_bytes_));
  fs::create_directories(updates_folder());
  fs::permissions(updates_folder(), fs::perms::owner_read | fs::perms::owner_exec);

  auto run = install(as_player());
  EXPECT_EQ(run.exit_code, 1);
  ASSERT_TRUE(run.answer.contains("error")) << run.answer.dump();
  const std::string error = run.answer["error"];
  const std::string named = "Failed to create temporary update file " + updates_folder().string();
  EXPECT_TRUE(error.starts_with(named + "/0.2.0-") &&
              error.ends_with("-portable-update.zip: Permission denied"))
      << error;
  EXPECT_TRUE(packages().empty());
}

// A handover that fails after the download (its record cannot be written, or the updater cannot
// be started) leaves no package behind, nor a record that the next start would take for an
// install; the next start with a working updater installs.
struct FailedHandoverCase {
  const char* label;
  // Breaks the handover in the fixture's folders; `repair` makes it work again.
  void (*prepare)(const fs::path& updates, const fs::path& updater);
  void (*repair)(const fs::path& updates, const fs::path& updater);
  const char* error;  // "{record}" stands for the record's path
};

class FailedHandover : public InstallSelfUpdate,
                       public ::testing::WithParamInterface<FailedHandoverCase> {};

TEST_P(FailedHandover, RemovesThePackageItDownloaded) {
  const FailedHandoverCase& c = GetParam();
  offer_with_update_folder();
  c.prepare(updates_folder(), install_ / "updater");

  auto run = install();
  std::string error = c.error;
  if (const auto at = error.find("{record}"); at != std::string::npos) {
    error.replace(at, 8, handover_record().string());
  }
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.answer, (json{{"error", error}}));
  EXPECT_EQ(run.events.back(), progress("installing", "Launching updater helper"));
  EXPECT_TRUE(packages().empty());

  c.repair(updates_folder(), install_ / "updater");
  auto again = install();
  EXPECT_EQ(again.answer, (json{{"ok", true}}));
  EXPECT_TRUE(updater_started(std::chrono::minutes(1)));
}

INSTANTIATE_TEST_SUITE_P(
    Handovers, FailedHandover,
    ::testing::Values(
        FailedHandoverCase{
            "a_folder_where_the_record_is_prepared",
            [](const fs::path& updates, const fs::path&) {
              fs::create_directory(checked_record_temp_path(updates / kHandoverRecordName));
            },
            [](const fs::path& updates, const fs::path&) {
              fs::remove(checked_record_temp_path(updates / kHandoverRecordName));
            },
            "Failed to record the launcher update being installed in {record}: File exists"},
        FailedHandoverCase{"an_updater_that_cannot_start",
                           [](const fs::path&, const fs::path& updater) {
                             fs::permissions(updater,
                                             fs::perms::owner_read | fs::perms::owner_write);
                           },
                           [](const fs::path&, const fs::path& updater) {
                             fs::permissions(updater, fs::perms::owner_all);
                           },
                           "Failed to launch updater helper: Permission denied"}),
    [](const auto& info) { return std::string(info.param.label); });

// What a record's rename or its preparation cannot put a record in place of, at a record's
// name: the updater could not leave why an install failed, and the launcher it starts again would
// hand the same package over at every start. The install is refused before its download, naming
// what is in the way, which stays until the player removes it; a plain file or nothing there is
// the normal path.
struct InTheWayCase {
  const char* label;
  std::string name;  // in the update folder
  void (*put)(const fs::path& path);
  bool refused;
};

class RecordNameInTheWay : public InstallSelfUpdate,
                           public ::testing::WithParamInterface<InTheWayCase> {};

TEST_P(RecordNameInTheWay, RefusesTheInstallBeforeItsDownload) {
  const InTheWayCase& c = GetParam();
  offer_with_update_folder();
  const fs::path in_the_way = updates_folder() / c.name;
  c.put(in_the_way);

  auto run = install();
  if (!c.refused) {
    ASSERT_EQ(run.answer, (json{{"ok", true}})) << run.answer.dump();
    EXPECT_TRUE(updater_started(std::chrono::minutes(1)));
    return;
  }
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.answer, (json{{"error", "Failed to prepare the records of the launcher update in " +
                                            in_the_way.string() + ": it is not a plain file"}}));
  EXPECT_EQ(
      run.events,
      (std::vector<json>{progress("checking", "Checking launcher updates at " + manifest_url())}));
  EXPECT_EQ(requested_paths(), std::vector<std::string>{"/launcher/linux/version.json"});
  EXPECT_FALSE(updater_ran());
  EXPECT_TRUE(fs::exists(fs::symlink_status(in_the_way)));

  fs::remove(in_the_way);
  auto again = install();
  ASSERT_EQ(again.answer, (json{{"ok", true}})) << again.answer.dump();
  EXPECT_TRUE(updater_started(std::chrono::minutes(1)));
}

void make_folder(const fs::path& path) { fs::create_directory(path); }

INSTANTIATE_TEST_SUITE_P(
    Records, RecordNameInTheWay,
    ::testing::Values(
        InTheWayCase{"nothing", std::string(kFailureRecordName), [](const fs::path&) {}, false},
        InTheWayCase{"a_stale_file_at_the_failure_records_name", std::string(kFailureRecordName),
                     [](const fs::path& path) { write_file(path, "stale"); }, false},
        InTheWayCase{"a_folder_at_the_failure_records_name", std::string(kFailureRecordName),
                     make_folder, true},
        InTheWayCase{"a_pipe_at_the_failure_records_name", std::string(kFailureRecordName),
                     [](const fs::path& path) { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); },
                     true},
        InTheWayCase{"a_folder_where_the_failure_record_is_prepared",
                     checked_record_temp_path(kFailureRecordName).string(), make_folder, true},
        InTheWayCase{"a_folder_at_the_handover_records_name", std::string(kHandoverRecordName),
                     make_folder, true}),
    [](const auto& info) { return std::string(info.param.label); });

// The launcher that the updater restarts still reports 0.1.9 while the site offers the 0.2.0 it
// just installed: it refuses instead of installing it again, and the player's next start tries
// once more.
TEST_F(InstallSelfUpdate, AVersionJustInstalledIsNotInstalledAgainUntilThePlayerStartsAgain) {
  install_stand_in_updater();
  publish("0.2.0", package_url(), sha256_bytes_hex(package_bytes_));
  const std::string package_path = "/launcher/packages/update-0.2.0.zip";
  auto downloads = [&] {
    const auto paths = requested_paths();
    return std::count(paths.begin(), paths.end(), package_path);
  };

  auto handed_over = install();
  ASSERT_EQ(handed_over.answer, (json{{"ok", true}}));
  ASSERT_TRUE(updater_started(std::chrono::seconds(10)));
  // The updater removes the package once it is installed, and restarts the launcher.
  for (const fs::path& package : packages()) fs::remove(package);
  fs::remove(install_ / "updater-args.txt");

  auto restarted = install();
  EXPECT_EQ(restarted.exit_code, 1);
  EXPECT_EQ(restarted.answer,
            (json{{"error",
                   "Launcher update 0.2.0 was just installed, but this launcher still reports "
                   "version 0.1.9; it is not installed again."}}));
  EXPECT_EQ(
      restarted.events,
      (std::vector<json>{progress("checking", "Checking launcher updates at " + manifest_url())}));
  EXPECT_EQ(downloads(), 1);
  EXPECT_FALSE(fs::exists(fs::symlink_status(handover_record())));
  EXPECT_FALSE(updater_ran());

  auto started_again = install();
  EXPECT_EQ(started_again.answer, (json{{"ok", true}}));
  EXPECT_EQ(downloads(), 2);
  EXPECT_TRUE(updater_started(std::chrono::seconds(10)));
}

// Records of a handover that does not show this version installed: the install goes ahead, and
// nothing a record names or links to is touched.
struct HandoverCase {
  const char* label;
  // Puts a record into `updates`; `outside` is a folder beside it.
  void (*prepare)(const fs::path& updates, const fs::path& outside);
};

class HandoverNotInstalled : public InstallSelfUpdate,
                             public ::testing::WithParamInterface<HandoverCase> {};

TEST_P(HandoverNotInstalled, LetsTheOfferedVersionInstall) {
  const fs::path outside = offer_beside_records(GetParam().prepare);
  const auto outside_before = updater::testing::read_file(outside / kHandoverRecordName);

  auto run = install();
  EXPECT_EQ(run.answer, (json{{"ok", true}})) << run.answer.dump();
  EXPECT_TRUE(updater_started(std::chrono::seconds(10)));
  EXPECT_EQ(updater::testing::read_file(outside / kHandoverRecordName), outside_before);
  EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(handover_record())));
}

INSTANTIATE_TEST_SUITE_P(
    Records, HandoverNotInstalled,
    ::testing::Values(
        HandoverCase{
            "another_version_installed",
            [](const fs::path& updates, const fs::path&) {
              ASSERT_TRUE(record_handover(updates / "0.1.10-5-portable-update.zip", "0.1.10").ok());
            }},
        HandoverCase{"without_its_digest",
                     [](const fs::path& updates, const fs::path&) {
                       write_file(updates / kHandoverRecordName,
                                  "0.2.0\n0.2.0-5-portable-update.zip\n");
                     }},
        HandoverCase{
            "a_link_to_a_whole_record",
            [](const fs::path& updates, const fs::path& outside) {
              ASSERT_TRUE(record_handover(outside / "0.2.0-5-portable-update.zip", "0.2.0").ok());
              fs::create_symlink(outside / kHandoverRecordName, updates / kHandoverRecordName);
            }},
        // Whole, digest included, but naming a path: the package it names is never looked for.
        HandoverCase{"naming_a_path",
                     [](const fs::path& updates, const fs::path&) {
                       const std::string body = "0.2.0\n../outside/0.2.0-5-portable-update.zip\n";
                       write_file(updates / kHandoverRecordName,
                                  body + "sha256 " + sha256_bytes_hex(body) + "\n");
                     }}),
    [](const auto& info) { return std::string(info.param.label); });

// A handover whose package is still there and that left no reason did not come back: its
// updater was killed, or could not leave why it failed. The next start reads it as a failed
// install whose reason is in the updater's log, and drops the handover and its package, so that
// nothing is handed over again until the player starts once more. A handover of another version
// than the one on offer is dropped the same way, and the install goes ahead.
struct UnreturnedCase {
  const char* label;
  const char* version;
  bool reported;
};

class UnreturnedHandover : public InstallSelfUpdate,
                           public ::testing::WithParamInterface<UnreturnedCase> {};

TEST_P(UnreturnedHandover, IsReportedOnceAndDropped) {
  const UnreturnedCase& c = GetParam();
  offer_with_update_folder();
  const fs::path package = updates_folder() / (std::string(c.version) + "-5-" +
                                               std::to_string(::getpid()) + "-portable-update.zip");
  write_file(package, "handed over");
  ASSERT_TRUE(record_handover(package, c.version).ok());

  auto run = install();
  EXPECT_FALSE(fs::exists(fs::symlink_status(package)));
  if (c.reported) {
    EXPECT_EQ(run.answer, (json{{"error",
                                 "Launcher update 0.2.0 could not be installed: the "
                                 "updater ended without leaving its reason; see " +
                                     (install_ / "updater.log").string()}}));
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_EQ(requested_paths(), std::vector<std::string>{"/launcher/linux/version.json"});
    EXPECT_FALSE(updater_ran());
    EXPECT_FALSE(fs::exists(fs::symlink_status(handover_record())));
    run = install();
  }
  EXPECT_EQ(run.answer, (json{{"ok", true}})) << run.answer.dump();
  EXPECT_TRUE(updater_started(std::chrono::minutes(1)));
  ASSERT_EQ(packages().size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Records, UnreturnedHandover,
                         ::testing::Values(UnreturnedCase{"of_the_version_on_offer", "0.2.0", true},
                                           UnreturnedCase{"of_another_version", "0.1.10", false}),
                         [](const auto& info) { return std::string(info.param.label); });

// The launcher the updater started again after a failed install reads why the install failed:
// for the version on offer it gives the reason instead of handing the package over again, once;
// any other record is no reason to stop the install, and none of them stays (a link goes itself).
struct FailureCase {
  const char* label;
  // Puts a failure record (or something at its name) into `updates`; `outside` is beside it.
  void (*prepare)(const fs::path& updates, const fs::path& outside);
  const char* refusal;  // the answer's error text, or null when the install goes ahead
};

class FailureRecord : public InstallSelfUpdate,
                      public ::testing::WithParamInterface<FailureCase> {};

TEST_P(FailureRecord, StopsOnlyTheVersionItNamesAndOnlyOnce) {
  const fs::path outside = offer_beside_records(GetParam().prepare);
  const fs::path record = updates_folder() / kFailureRecordName;
  const auto outside_before = read_file(outside / kFailureRecordName);

  auto run = install();
  if (GetParam().refusal != nullptr) {
    EXPECT_EQ(run.answer, (json{{"error", GetParam().refusal}}));
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_EQ(requested_paths(), std::vector<std::string>{"/launcher/linux/version.json"});
    EXPECT_FALSE(updater_ran());
    // The player's next start tries again.
    run = install();
  }
  EXPECT_EQ(run.answer, (json{{"ok", true}})) << run.answer.dump();
  EXPECT_TRUE(updater_started(std::chrono::minutes(1)));
  EXPECT_FALSE(fs::exists(fs::symlink_status(record)));
  EXPECT_EQ(read_file(outside / kFailureRecordName), outside_before);
}

// A failure recorded the way the updater records it, for the package of `version`.
void record_failure(const fs::path& folder, const std::string& version, const std::string& reason) {
  const fs::path package = folder / (version + "-5-portable-update.zip");
  write_file(package, "refused by the updater");
  ASSERT_TRUE(record_handover(package, version).ok());
  auto recorded = record_update_failure(package, reason);
  ASSERT_TRUE(recorded.ok()) << recorded.error();
  ASSERT_TRUE(*recorded);
}

INSTANTIATE_TEST_SUITE_P(
    Records, FailureRecord,
    ::testing::Values(
        FailureCase{"this_version",
                    [](const fs::path& updates, const fs::path&) {
                      record_failure(updates, "0.2.0",
                                     "Update package puts a file where it also puts a folder: "
                                     "data/a and DATA/a/b");
                    },
                    "Launcher update 0.2.0 could not be installed: Update package puts a file "
                    "where it also puts a folder: data/a and DATA/a/b"},
        FailureCase{"another_version",
                    [](const fs::path& updates, const fs::path&) {
                      record_failure(updates, "0.1.10", "Read-only file system");
                    },
                    nullptr},
        FailureCase{"without_its_digest",
                    [](const fs::path& updates, const fs::path&) {
                      write_file(updates / kFailureRecordName,
                                 "0.2.0\n0.2.0-5-portable-update.zip\nforged\n");
                    },
                    nullptr},
        FailureCase{"a_link_to_a_whole_record",
                    [](const fs::path& updates, const fs::path& outside) {
                      record_failure(outside, "0.2.0", "somewhere else");
                      fs::create_symlink(outside / kFailureRecordName,
                                         updates / kFailureRecordName);
                    },
                    nullptr},
        FailureCase{"without_a_reason",
                    [](const fs::path& updates, const fs::path&) {
                      const std::string body = "0.2.0\n0.2.0-5-portable-update.zip\n\n";
                      write_file(updates / kFailureRecordName,
                                 body + "sha256 " + sha256_bytes_hex(body) + "\n");
                    },
                    nullptr}),
    [](const auto& info) { return std::string(info.param.label); });

// A failure record is taken before anything else can stop the install: a cause cured between
// two starts lets the next one try again instead of repeating a failure of long ago.
struct EarlierStopCase {
  const char* label;
  void (*stop)(const fs::path& install);  // what stops the first start, and
  void (*cure)(const fs::path& install);  // what lets the next one install
  bool read_only_mount;                   // the first start also sees the install folder so
};

class FailureRecordBeforeOtherStops : public InstallSelfUpdate,
                                      public ::testing::WithParamInterface<EarlierStopCase> {};

TEST_P(FailureRecordBeforeOtherStops, IsTakenSoACuredCauseIsTriedAgain) {
  const EarlierStopCase& c = GetParam();
  if (c.read_only_mount && !user_namespaces_available()) {
    GTEST_SKIP() << "needs user namespaces to mount a folder read-only";
  }
  offer_beside_records([](const fs::path& updates, const fs::path&) {
    record_failure(updates, "0.2.0", "Read-only file system");
  });
  c.stop(install_);

  auto stopped = install(c.read_only_mount ? with_read_only(install_) : std::vector<std::string>{});
  EXPECT_EQ(
      stopped.answer,
      (json{{"error", "Launcher update 0.2.0 could not be installed: Read-only file system"}}));
  EXPECT_FALSE(fs::exists(fs::symlink_status(updates_folder() / kFailureRecordName)));
  EXPECT_FALSE(updater_ran());

  c.cure(install_);
  auto cured = install();
  ASSERT_EQ(cured.answer, (json{{"ok", true}})) << cured.answer.dump();
  EXPECT_TRUE(updater_started(std::chrono::minutes(1)));
}

INSTANTIATE_TEST_SUITE_P(
    Records, FailureRecordBeforeOtherStops,
    ::testing::Values(EarlierStopCase{"updater_missing",
                                      [](const fs::path& install) {
                                        fs::rename(install / "updater", install / "updater.away");
                                      },
                                      [](const fs::path& install) {
                                        fs::rename(install / "updater.away", install / "updater");
                                      },
                                      false},
                      EarlierStopCase{"install_folder_read_only", [](const fs::path&) {},
                                      [](const fs::path&) {}, true}),
    [](const auto& info) { return std::string(info.param.label); });

// The updater writes a failure record only beside the package that the launcher's own handover
// record names, so that it never writes where no launcher handed a package over.
struct FailureWriteCase {
  const char* label;
  // Prepares `updates` beside the failed `package`.
  void (*prepare)(const fs::path& updates, const fs::path& package);
  bool written;
};

class FailureRecordWrite : public ::testing::TestWithParam<FailureWriteCase> {};

TEST_P(FailureRecordWrite, HappensOnlyForTheHandedOverPackage) {
  updater::testing::TempFolder temp;
  const fs::path updates = temp.path() / "launcher-updates";
  const fs::path package = updates / "0.2.0-5-portable-update.zip";
  write_file(package, "refused");
  GetParam().prepare(updates, package);

  auto recorded = record_update_failure(package, "Failed: one\ttwo\nthree");
  ASSERT_TRUE(recorded.ok()) << recorded.error();
  EXPECT_EQ(*recorded, GetParam().written);
  EXPECT_EQ(fs::exists(fs::symlink_status(updates / kFailureRecordName)), GetParam().written);
  const auto failure = take_update_failure(updates);
  ASSERT_EQ(failure.has_value(), GetParam().written);
  if (failure) {
    EXPECT_EQ(failure->version, "0.2.0");
    EXPECT_EQ(failure->reason, "Failed: one two three");
  }
}

INSTANTIATE_TEST_SUITE_P(
    Handovers, FailureRecordWrite,
    ::testing::Values(
        FailureWriteCase{"of_this_package",
                         [](const fs::path&, const fs::path& package) {
                           ASSERT_TRUE(record_handover(package, "0.2.0").ok());
                         },
                         true},
        FailureWriteCase{
            "of_another_package",
            [](const fs::path& updates, const fs::path&) {
              ASSERT_TRUE(record_handover(updates / "0.2.0-6-portable-update.zip", "0.2.0").ok());
            },
            false},
        FailureWriteCase{"none", [](const fs::path&, const fs::path&) {}, false},
        FailureWriteCase{"without_its_digest",
                         [](const fs::path& updates, const fs::path&) {
                           write_file(updates / kHandoverRecordName,
                                      "0.2.0\n0.2.0-5-portable-update.zip\n");
                         },
                         false}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(FailureRecordWrite, KeepsALongReasonToItsCapWithoutSplittingACharacter) {
  updater::testing::TempFolder temp;
  const fs::path package = temp.path() / "0.2.0-5-portable-update.zip";
  ASSERT_TRUE(record_handover(package, "0.2.0").ok());
  // Two-byte characters after one byte: no cut at the cap falls on a character's end.
  const std::string reason = "x" + [] {
    std::string text;
    for (int i = 0; i < 1000; ++i) text += "\xc3\xa9";
    return text;
  }();
  ASSERT_TRUE(record_update_failure(package, reason).ok());
  const auto failure = take_update_failure(temp.path());
  ASSERT_TRUE(failure.has_value());
  EXPECT_EQ(failure->reason, reason.substr(0, kFailureReasonBytes - 1) + "\xe2\x80\xa6");
}

// The failure record as the updater leaves it: taken whole, with its reason. One that fails its
// check tells no reason and, left in place, would stay for good: it goes as the launcher's other
// damaged records go, its name only. A link goes itself and is never followed; what is neither a
// plain file nor a link, or belongs to another user, stays.
struct TakeCase {
  const char* label;
  // Puts something at the failure record's name in `updates`; `outside` is beside it.
  void (*prepare)(const fs::path& updates, const fs::path& outside);
  bool taken;
  bool record_stays;
  bool needs_second_user = false;
};

class FailureRecordTake : public ::testing::TestWithParam<TakeCase> {};

TEST_P(FailureRecordTake, ReadsAWholeRecordAndRemovesADamagedOneWithoutFollowingALink) {
  updater::testing::TempFolder temp;
  const fs::path updates = temp.path() / "launcher-updates";
  const fs::path outside = temp.path() / "outside";
  fs::create_directories(updates);
  fs::create_directories(outside);
  if (GetParam().needs_second_user && ::geteuid() != 0) {
    GTEST_SKIP() << "needs root to act as a second user";
  }
  GetParam().prepare(updates, outside);
  const fs::path record = updates / kFailureRecordName;
  const std::string outside_before = read_file(outside / kFailureRecordName);

  const auto failure = take_update_failure(updates);
  ASSERT_EQ(failure.has_value(), GetParam().taken);
  if (failure) {
    EXPECT_EQ(failure->version, "0.2.0");
    EXPECT_EQ(failure->reason, "Read-only file system");
  }
  EXPECT_EQ(fs::exists(fs::symlink_status(record)), GetParam().record_stays);
  EXPECT_EQ(read_file(outside / kFailureRecordName), outside_before);
}

// The whole record of record_failure with its last `cut` bytes taken off.
void cut_failure(const fs::path& updates, std::size_t cut) {
  record_failure(updates, "0.2.0", "Read-only file system");
  const std::string whole = read_file(updates / kFailureRecordName);
  write_file(updates / kFailureRecordName, whole.substr(0, whole.size() - cut));
}

// A record whose digest matches `body`.
void checked_failure(const fs::path& updates, const std::string& body) {
  ASSERT_TRUE(write_checked_record(updates / kFailureRecordName, body, real_file_ops()).ok());
}

INSTANTIATE_TEST_SUITE_P(
    Records, FailureRecordTake,
    ::testing::Values(
        TakeCase{"whole",
                 [](const fs::path& updates, const fs::path&) {
                   record_failure(updates, "0.2.0", "Read-only file system");
                 },
                 true, false},
        TakeCase{"cut", [](const fs::path& updates, const fs::path&) { cut_failure(updates, 9); },
                 false, false},
        TakeCase{"oversized",
                 [](const fs::path& updates, const fs::path&) {
                   checked_failure(updates, "0.2.0\n0.2.0-5-portable-update.zip\n" +
                                                std::string(3000, 'x') + "\n");
                 },
                 false, false},
        TakeCase{"garbage",
                 [](const fs::path& updates, const fs::path&) {
                   write_file(updates / kFailureRecordName, "\x7f\xff garbage\n");
                 },
                 false, false},
        TakeCase{"empty",
                 [](const fs::path& updates, const fs::path&) {
                   write_file(updates / kFailureRecordName, "");
                 },
                 false, false},
        TakeCase{"several_lines",
                 [](const fs::path& updates, const fs::path&) {
                   checked_failure(updates,
                                   "0.2.0\n0.2.0-5-portable-update.zip\nRead-only\nfile system\n");
                 },
                 false, false},
        TakeCase{"a_link_to_a_whole_record",
                 [](const fs::path& updates, const fs::path& outside) {
                   record_failure(outside, "0.2.0", "Read-only file system");
                   fs::create_symlink(outside / kFailureRecordName, updates / kFailureRecordName);
                 },
                 false, false},
        TakeCase{"a_folder",
                 [](const fs::path& updates, const fs::path&) {
                   write_file(updates / kFailureRecordName / "kept", "kept");
                 },
                 false, true},
        TakeCase{"a_damaged_record_of_another_user",
                 [](const fs::path& updates, const fs::path&) {
                   write_file(updates / kFailureRecordName, "");
                   give_to_nobody(updates / kFailureRecordName);
                 },
                 false, true, true}),
    [](const auto& info) { return std::string(info.param.label); });

// At start, a launcher that reports the version last handed to the updater drops the record, so
// that a later install of that version (after an older copy was put back) is not taken for a
// loop; a launcher of another version leaves it for its install to judge. A failure of a version
// this launcher already has is old news, and would only stop a later install of a newer one; one
// that fails its check tells nothing.
struct SettleCase {
  const char* label;
  // Puts the record named `record` into `updates`.
  void (*prepare)(const fs::path& updates);
  std::string_view record;
  bool record_stays;
};

class RecordsAtStart : public InstallSelfUpdate,
                       public ::testing::WithParamInterface<SettleCase> {};

TEST_P(RecordsAtStart, AreDroppedOnlyWhenThisLauncherHasTheirVersion) {
  const SettleCase& c = GetParam();
  publish("0.2.0", package_url(), sha256_bytes_hex(package_bytes_));
  fs::create_directories(updates_folder());
  fs::permissions(updates_folder(), fs::perms::owner_all);
  c.prepare(updates_folder());
  const fs::path record = updates_folder() / c.record;
  const std::string before = read_file(record);

  auto run = invoke("check_self_update");
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(fs::exists(fs::symlink_status(record)), c.record_stays);
  if (c.record_stays) {
    EXPECT_EQ(read_file(record), before);
  }
}

void hand_over(const fs::path& updates, const std::string& version) {
  ASSERT_TRUE(record_handover(updates / (version + "-5-portable-update.zip"), version).ok());
}

// The failure record alone, as the updater leaves it once it has put the package away.
void failure_alone(const fs::path& updates, const std::string& version) {
  record_failure(updates, version, "Read-only file system");
  fs::remove(updates / kHandoverRecordName);
  fs::remove(updates / (version + "-5-portable-update.zip"));
}

INSTANTIATE_TEST_SUITE_P(
    Starts, RecordsAtStart,
    ::testing::Values(
        SettleCase{"updated_as_handed_over",
                   [](const fs::path& updates) { hand_over(updates, "0.1.9"); },
                   kHandoverRecordName, false},
        SettleCase{"still_older", [](const fs::path& updates) { hand_over(updates, "0.2.0"); },
                   kHandoverRecordName, true},
        SettleCase{"failure_of_the_running_version",
                   [](const fs::path& updates) { failure_alone(updates, "0.1.9"); },
                   kFailureRecordName, false},
        SettleCase{"failure_of_an_older_version",
                   [](const fs::path& updates) { failure_alone(updates, "0.1.8+build.2"); },
                   kFailureRecordName, false},
        SettleCase{"failure_of_a_newer_version",
                   [](const fs::path& updates) { failure_alone(updates, "0.2.0"); },
                   kFailureRecordName, true},
        SettleCase{"failure_without_its_digest",
                   [](const fs::path& updates) {
                     write_file(updates / kFailureRecordName,
                                "0.1.9\n0.1.9-5-portable-update.zip\nforged\n");
                   },
                   kFailureRecordName, false}),
    [](const auto& info) { return std::string(info.param.label); });

}  // namespace
}  // namespace launcher
