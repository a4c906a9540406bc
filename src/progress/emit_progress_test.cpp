/*
 * Checks the event names and JSON payloads that the progress emitters send, and what they do when
 * delivery fails or no app is given. A recording app takes the place of the real one: a test emits
 * into it and reads the captured events back, or first tells it to refuse with a given text. Where
 * a payload is compared as a whole string, its key names, key order and nulls are all fixed by the
 * test.
 */
#include "progress/emit_progress.hpp"

#include <gtest/gtest.h>

#include "../../tests/support/recording_app.hpp"

namespace launcher {
namespace {

using testing::RecordingApp;

// Only the key varies. The original path and the bare file name differ, so a payload that carried
// the wrong one would fail the comparison.
LauncherPatchFile patch_file(std::string file_key) {
  return {std::move(file_key),
          "data/ui/title.dds",
          "title.dds",
          "http://127.0.0.1/p.zst",
          "zstd",
          10,
          "ab",
          4,
          "cd"};
}

struct UpdateCase {
  const char* name;
  std::optional<std::uint64_t> downloaded;
  std::optional<std::uint64_t> total;
  const char* payload;
};

class UpdateProgressEvent : public ::testing::TestWithParam<UpdateCase> {};

TEST_P(UpdateProgressEvent, WritesEveryKeyInOrderWithNullForAbsentCounts) {
  RecordingApp app;
  auto result = emit_update_progress(app, "downloading", "Downloading update",
                                     GetParam().downloaded, GetParam().total);
  ASSERT_TRUE(result) << result.error();
  auto events = app.events();
  // An assertion that stops the test, because `events[0]` below must exist.
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].name, "self-update-progress");
  EXPECT_EQ(events[0].payload, GetParam().payload);
}

// The last case pairs a count of 0, which must not turn into null, with the largest 64-bit value,
// which a signed or floating-point conversion would change. The case names become part of the test
// names, so they may hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Counts, UpdateProgressEvent,
    ::testing::Values(
        UpdateCase{
            "None", std::nullopt, std::nullopt,
            R"({"stage":"downloading","message":"Downloading update","downloaded":null,"total":null})"},
        UpdateCase{
            "DownloadedOnly", 5, std::nullopt,
            R"({"stage":"downloading","message":"Downloading update","downloaded":5,"total":null})"},
        UpdateCase{
            "Both", 0, 18446744073709551615ull,
            R"({"stage":"downloading","message":"Downloading update","downloaded":0,"total":18446744073709551615})"}),
    [](const auto& info) { return info.param.name; });

TEST(UpdateProgressEvent, FailedDeliveryAnswersTheHostTextAlone) {
  RecordingApp app;
  app.refuse_with("window is gone");
  auto result = emit_update_progress(app, "verifying", "Verifying", std::nullopt, std::nullopt);
  ASSERT_FALSE(result);
  // The whole text must match, so a prefix added by the emitter would fail here.
  EXPECT_EQ(result.error(), "window is gone");
}

TEST(GamePatchProgressEvent, CarriesThePatchFileAndEveryNumberInOrder) {
  RecordingApp app;
  // The six counts all have different values, so a swap of any two shows in the payload.
  emit_game_patch_progress(&app, "downloading", "Downloading title.dds", patch_file("k1"),
                           {.file_index = 1,
                            .file_count = 3,
                            .current_downloaded = 2,
                            .current_total = 4,
                            .total_downloaded = 6,
                            .total = 12});
  auto events = app.events();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].name, "game-patch-progress");
  EXPECT_EQ(
      events[0].payload,
      R"({"stage":"downloading","message":"Downloading title.dds","fileKey":"k1","currentFile":"data/ui/title.dds","fileIndex":1,"fileCount":3,"currentDownloaded":2,"currentTotal":4,"totalDownloaded":6,"total":12})");
}

TEST(GamePatchProgressEvent, EmptyFileKeyIsAnEmptyText) {
  RecordingApp app;
  // The empty braces leave every count at its default of 0.
  emit_game_patch_progress(&app, "repacking", "Repacking", patch_file(""), {});
  auto events = app.events();
  ASSERT_EQ(events.size(), 1u);
  // The comma after the empty quotes ties the match to a present key with an empty value; a null
  // or a missing key would not match.
  EXPECT_NE(events[0].payload.find(R"("fileKey":"",)"), std::string::npos) << events[0].payload;
}

TEST(GamePatchProgressEvent, WithoutAppNothingIsSentOrWritten) {
  ::testing::internal::CaptureStderr();
  // A null app is a normal case and must not be logged like a failed delivery.
  emit_game_patch_progress_for_file(nullptr, "applying", "Applying", "k", "f", {});
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

TEST(GamePatchProgressEvent, FailedDeliveryWritesOneStderrLineAndReturns) {
  RecordingApp app;
  app.refuse_with("no listener channel");
  ::testing::internal::CaptureStderr();
  emit_game_patch_progress_for_file(&app, "applied", "Applied", "k", "f", {});
  // The second call shows that an earlier failure does not silence later ones: each writes its own
  // line with its own stage.
  emit_game_patch_progress_for_file(&app, "repacked", "Repacked", "k", "f", {});
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "Failed to emit game patch progress for stage applied: no listener channel\n"
            "Failed to emit game patch progress for stage repacked: no listener channel\n");
}

}  // namespace
}  // namespace launcher
