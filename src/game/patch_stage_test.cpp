/*
 * Checks where patches are staged, who else may write there and which file keys may name a staged
 * file. The fixture points the cache variables below a temporary folder, so the folder tests work
 * on a real file system without reaching the user's own cache. game_patch_stage_dir only computes
 * a path, while create_game_patch_stage_dir makes the folder; the tests use the first to state
 * what the second must answer or name in its error. The file key test needs no folder and runs
 * outside the fixture.
 */
#include "game/patch_stage.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <optional>

#include "game/sha256_digest.hpp"
#include "game/test_temp_folder.hpp"
#include "game/tests/scoped_env.hpp"

namespace launcher {
namespace {

class GamePatchStageDir : public ::testing::Test {
 protected:
  // Declared first because members are initialized in declaration order and both variables below
  // take their values from its path.
  TempFolder temp_;
  testing::ScopedEnv cache_home_{"XDG_CACHE_HOME", (temp_.path() / "cache").string()};
  testing::ScopedEnv home_{"HOME", (temp_.path() / "home").string()};
};

TEST_F(GamePatchStageDir, IsCacheThenFixedFoldersThenPathDigestThenDecimalLevel) {
  const std::filesystem::path below =
      std::filesystem::path("greyhollows-launcher") / "patches" / sha256_bytes_hex("/games/Client");
  // An absolute XDG_CACHE_HOME wins; unset or relative, it gives way to HOME/.cache; with neither
  // variable the path is empty.
  const struct {
    const char* label;
    const char* cache_home;  // null: unset
    const char* home;
    std::filesystem::path expected;
  } cases[] = {
      {"cache home named", "cache", "home", temp_.path() / "cache" / below / "12"},
      {"cache home unset", nullptr, "home", temp_.path() / "home" / ".cache" / below / "12"},
      {"cache home relative", "relative", "home", temp_.path() / "home" / ".cache" / below / "12"},
      {"neither", nullptr, nullptr, ""},
  };
  // The variables outlive a pass, so each case sets or unsets both and takes nothing over from the
  // case before.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    if (c.cache_home == nullptr) unsetenv("XDG_CACHE_HOME");
    if (c.home == nullptr) unsetenv("HOME");
    if (c.cache_home) {
      cache_home_.set(std::string_view(c.cache_home) == "relative"
                          ? std::string("relative")
                          : (temp_.path() / c.cache_home).string());
    }
    if (c.home) home_.set((temp_.path() / c.home).string());
    EXPECT_EQ(game_patch_stage_dir("/games/Client", 12), c.expected);
  }
  // The last case left both variables unset; without a cache folder the path would be empty and
  // have no level as its name.
  cache_home_.set((temp_.path() / "cache").string());
  EXPECT_EQ(game_patch_stage_dir("/games/Client", 0).filename(), "0");
  // None of the calls above may have created a folder, not even the cache folder itself.
  EXPECT_TRUE(std::filesystem::is_empty(temp_.path()));
}

TEST_F(GamePatchStageDir, IsCreatedAsTheUsersOwnFolderAtTheSamePath) {
  for (int round = 0; round < 2; ++round) {  // missing, then already there
    auto created = create_game_patch_stage_dir("/games/Client", 12);
    ASSERT_TRUE(created.ok()) << created.error();
    EXPECT_EQ(*created, game_patch_stage_dir("/games/Client", 12));
    // Walks up from the level folder through the digest folder to "patches", stopping before the
    // launcher's own folder.
    for (auto folder = *created; folder != temp_.path() / "cache" / "greyhollows-launcher";
         folder = folder.parent_path()) {
      EXPECT_EQ(std::filesystem::status(folder).permissions(), std::filesystem::perms::owner_all)
          << folder;
    }
  }
  unsetenv("XDG_CACHE_HOME");
  unsetenv("HOME");
  auto without = create_game_patch_stage_dir("/games/Client", 12);
  ASSERT_FALSE(without.ok());
  // With no cache folder there is no path to show, so the colon follows the fixed text directly.
  EXPECT_EQ(without.error(),
            "Failed to create patch staging directory: no cache folder for the user: neither "
            "XDG_CACHE_HOME nor HOME is set");
}

// Another user who can rename entries in the cache folder or a folder above it could swap the
// launcher's folder for one of theirs; the sticky bit (as on /tmp) keeps them to their own.
TEST_F(GamePatchStageDir, IsRefusedBelowAFolderThatOtherUsersCanWriteWithoutTheStickyBit) {
  namespace fs = std::filesystem;
  const fs::path open = temp_.path() / "open";
  const fs::path cache = open / "cache";
  const struct {
    const char* label;
    fs::perms open_mode;
    fs::perms cache_mode;
    const char* cache_as;  // XDG_CACHE_HOME below the test's folder
    // The folder the error must blame; nothing when creation must succeed.
    std::optional<fs::path> refused;
  } cases[] = {
      {"cache open to all", fs::perms::owner_all, fs::perms::all, "open/cache", cache},
      {"cache open to its group", fs::perms::owner_all, fs::perms::owner_all | fs::perms::group_all,
       "open/cache", cache},
      {"cache open to all, sticky", fs::perms::owner_all, fs::perms::all | fs::perms::sticky_bit,
       "open/cache", std::nullopt},
      {"folder above open to all", fs::perms::all, fs::perms::owner_all, "open/cache", open},
      {"folder above open to all, sticky", fs::perms::all | fs::perms::sticky_bit,
       fs::perms::owner_all, "open/cache", std::nullopt},
      {"link to a cache in a folder open to all", fs::perms::all, fs::perms::owner_all, "link",
       open},
      {"closed", fs::perms::owner_all, fs::perms::owner_all, "open/cache", std::nullopt},
  };
  // The link is made before its target exists and lies outside "open", so it survives the removal
  // at the start of each case. Its case must be refused because of "open", the folder above the
  // link's target, although the path in the variable never mentions it.
  fs::create_directory_symlink(cache, temp_.path() / "link");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    fs::remove_all(open);
    fs::create_directories(cache);
    // Modes are set explicitly after creation, since the umask would otherwise strip write bits
    // from the new folders.
    fs::permissions(open, c.open_mode);
    fs::permissions(cache, c.cache_mode);
    cache_home_.set((temp_.path() / c.cache_as).string());

    auto created = create_game_patch_stage_dir("/games/Client", 12);
    if (!c.refused) {
      EXPECT_TRUE(created.ok()) << created.error();
      continue;
    }
    ASSERT_FALSE(created.ok());
    EXPECT_EQ(created.error(), "Failed to create patch staging directory " +
                                   game_patch_stage_dir("/games/Client", 12).string() +
                                   ": Folder " + c.refused->string() +
                                   " is writable by other users");
    // The refusal must come before anything is created in the cache.
    EXPECT_TRUE(fs::is_empty(cache));
  }
}

// Folders the launcher makes are nobody else's to write, whatever the process's umask.
TEST_F(GamePatchStageDir, MissingCacheFoldersAreMadeForTheUserAloneWhateverTheUmask) {
  cache_home_.set((temp_.path() / "new" / "cache").string());
  // With a umask of 0 nothing is masked out, so a folder made with default permissions would be
  // open to all and fail the check below. The umask belongs to the whole process and is put back
  // before the first assertion, which may leave the test early.
  const mode_t previous = ::umask(0);
  auto created = create_game_patch_stage_dir("/games/Client", 12);
  ::umask(previous);
  ASSERT_TRUE(created.ok()) << created.error();
  // Goes further up than the earlier walk: "cache" and "new" were missing too, so they must also
  // be the user's alone.
  for (auto folder = *created; folder != temp_.path(); folder = folder.parent_path()) {
    EXPECT_EQ(std::filesystem::status(folder).permissions(), std::filesystem::perms::owner_all)
        << folder;
  }
}

TEST_F(GamePatchStageDir, HashesThePathTextAsWrittenSoSpellingsDiffer) {
  // A trailing slash alone changes the hashed text and with it the digest folder; the path is not
  // normalized first.
  EXPECT_NE(game_patch_stage_dir("/games/Client", 5), game_patch_stage_dir("/games/Client/", 5));
  EXPECT_NE(game_patch_stage_dir("/games/Client", 5), game_patch_stage_dir("/games/client", 5));
  EXPECT_NE(game_patch_stage_dir("/games/Client", 5),
            game_patch_stage_dir("/games/../games/Client", 5));
}

TEST(IsPlainFileName, AcceptsOnlyNamesThatStayInsideTheFolder) {
  struct Case {
    std::string_view key;
    bool plain;
  };
  const Case cases[] = {
      {"item-001.bin", true},
      {"..bin", true},
      {"name with blanks", true},
      {"", false},
      {".", false},
      {"..", false},
      {"../escape", false},
      {"sub/file", false},
      {"sub\\file", false},
      {"C:file", false},
      {std::string_view("a\0b", 3), false},
  };
  for (const Case& c : cases) EXPECT_EQ(is_plain_file_name(c.key), c.plain) << c.key;
}

}  // namespace
}  // namespace launcher
