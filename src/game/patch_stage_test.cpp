#include "game/patch_stage.hpp"

#include <gtest/gtest.h>

#include <cstdlib>

#include "game/sha256_digest.hpp"
#include "game/test_temp_folder.hpp"

namespace launcher {
namespace {

class GamePatchStageDir : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* previous = std::getenv("TMPDIR");
    if (previous) previous_tmpdir_ = previous;
    setenv("TMPDIR", temp_.path().c_str(), 1);
  }
  void TearDown() override {
    if (previous_tmpdir_) {
      setenv("TMPDIR", previous_tmpdir_->c_str(), 1);
    } else {
      unsetenv("TMPDIR");
    }
  }
  TempFolder temp_;
  std::optional<std::string> previous_tmpdir_;
};

TEST_F(GamePatchStageDir, IsTempThenFixedFoldersThenPathDigestThenDecimalLevel) {
  EXPECT_EQ(
      game_patch_stage_dir("/games/Client", 12),
      temp_.path() / "greyhollows-launcher" / "patches" / sha256_bytes_hex("/games/Client") / "12");
  EXPECT_EQ(game_patch_stage_dir("/games/Client", 0).filename(), "0");
  EXPECT_FALSE(std::filesystem::exists(temp_.path() / "greyhollows-launcher"));
}

TEST_F(GamePatchStageDir, HashesThePathTextAsWrittenSoSpellingsDiffer) {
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
