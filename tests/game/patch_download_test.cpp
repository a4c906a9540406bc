// Downloading patch files from the local site into the staging folder.
#include "game/patch_download.hpp"

#include <fstream>
#include <optional>
#include <random>
#include <set>

#include "game/tests/small_disk.hpp"
#include "game/tests/zstd_bomb.hpp"
#include "game_site_fixture.hpp"
#include "support/as_nobody.hpp"

namespace launcher::testing {
namespace {

constexpr std::uint32_t kTarget = 5;

// Content that barely compresses, so the served body is about as long as the content.
std::string pattern(std::size_t size, unsigned seed) {
  std::mt19937 random(seed);
  std::string content;
  for (std::size_t i = 0; i < size; ++i) content.push_back(static_cast<char>('a' + random() % 26));
  return content;
}

// Content whose served (compressed) form is exactly `compressed_size` bytes long.
std::string content_compressing_to(std::size_t compressed_size) {
  std::mt19937 random(static_cast<unsigned>(compressed_size));
  for (std::size_t size = 1; size < compressed_size; ++size) {
    std::string content;
    for (std::size_t i = 0; i < size; ++i) content.push_back(static_cast<char>(random()));
    if (test_site::compress_patch_file(content).size() == compressed_size) return content;
  }
  ADD_FAILURE() << "no content compresses to " << compressed_size << " bytes";
  return "";
}

struct Row {
  std::string stage;
  std::string file_key;
  std::uint64_t file_index, file_count, current_downloaded, current_total, total_downloaded, total;
};

std::vector<Row> progress_rows(const RecordingApp& app) {
  std::vector<Row> rows;
  for (const auto& event : app.events()) {
    EXPECT_EQ(event.name, "game-patch-progress");
    auto payload = nlohmann::json::parse(event.payload);
    rows.push_back({payload["stage"], payload["fileKey"], payload["fileIndex"],
                    payload["fileCount"], payload["currentDownloaded"], payload["currentTotal"],
                    payload["totalDownloaded"], payload["total"]});
  }
  return rows;
}

// The process's peak resident memory, counted from the moment of the last reset.
class PeakMemory {
 public:
  PeakMemory() { reset(); }
  void reset() { std::ofstream("/proc/self/clear_refs") << "5"; }
  std::uint64_t bytes() const {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
      if (line.starts_with("VmHWM:")) return std::stoull(line.substr(6)) * 1024;
    }
    ADD_FAILURE() << "no VmHWM in /proc/self/status";
    return 0;
  }
};

class PatchDownload : public GameSiteTest {
 protected:
  // Publishes files named one, two, three ... with distinct contents and answers their entries.
  std::vector<LauncherPatchFile> serve_files(std::size_t count) {
    static const char* kNames[] = {"one", "two", "three", "four"};
    for (std::size_t i = 0; i < count; ++i) add_patch_file(kNames[i], pattern(3000 + i, 3 + i));
    start_site();
    std::vector<LauncherPatchFile> files;
    for (std::size_t i = 0; i < count; ++i) {
      files.push_back(
          patch_entry(kNames[i], pattern(3000 + i, 3 + i), std::string(kNames[i]) + ".dds"));
    }
    return files;
  }

  Result<void> download(const std::vector<LauncherPatchFile>& files) {
    return download_with(files, app_);
  }
  Result<void> download_with(const std::vector<LauncherPatchFile>& files, RecordingApp& app) {
    return download_patch_files_from_list(state(), client_.path(), files, kTarget, &app);
  }

  std::size_t requests_for(const std::string& name) const {
    auto paths = requested_paths();
    return std::count(paths.begin(), paths.end(), "/patch-files/" + name);
  }
};

TEST_F(PatchDownload, StagesEveryFileVerifiedAndDecompressedUnderItsKey) {
  auto files = serve_files(3);
  files[1].sha256 = " " + files[1].sha256 + "\n";  // digests from the site may carry blanks
  for (char& c : files[2].compressed_sha256) c = static_cast<char>(std::toupper(c));

  auto result = download(files);
  ASSERT_TRUE(result.ok()) << result.error();
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(read_file(stage_dir(kTarget) / files[i].file_key), pattern(3000 + i, 3 + i));
    EXPECT_FALSE(std::filesystem::exists(stage_dir(kTarget) / (files[i].file_key + ".tmp")));
  }
  for (const auto& request : site_->requests()) {
    auto identity = std::find(request.headers.begin(), request.headers.end(),
                              std::pair<std::string, std::string>("accept-encoding", "identity"));
    EXPECT_NE(identity, request.headers.end()) << request.path;
  }
  EXPECT_TRUE(std::filesystem::is_empty(client_.path()));
}

// The longest key the patch list takes, with the name it is written under first, fits a file name.
TEST_F(PatchDownload, StagesAFileUnderTheLongestKeyTheListTakes) {
  const std::string key(kMaxFileKeyBytes, 'k');
  add_patch_file(key, pattern(3000, 3));
  start_site();
  auto result = download({patch_entry(key, pattern(3000, 3), "long.dds")});
  ASSERT_TRUE(result.ok()) << result.error();
  EXPECT_EQ(read_file(stage_dir(kTarget) / key), pattern(3000, 3));
}

TEST_F(PatchDownload, ReportsProgressOfFilesOf100And50CompressedBytes) {
  const std::string first = content_compressing_to(100);
  const std::string second = content_compressing_to(50);
  add_patch_file("first", first);
  add_patch_file("second", second);
  start_site();
  auto result =
      download({patch_entry("first", first, "a.dds"), patch_entry("second", second, "b")});
  ASSERT_TRUE(result.ok()) << result.error();

  auto rows = progress_rows(app_);
  ASSERT_GE(rows.size(), 4u);
  const Row& opening = rows.front();
  EXPECT_EQ(opening.stage, "downloading");
  EXPECT_EQ(opening.file_key, "first");
  EXPECT_EQ(std::tie(opening.file_index, opening.file_count, opening.current_downloaded,
                     opening.current_total, opening.total_downloaded, opening.total),
            std::make_tuple(0, 2, 0, 100, 0, 150));
  auto first_done = std::find_if(rows.begin(), rows.end(),
                                 [](const Row& row) { return row.stage == "downloaded"; });
  ASSERT_NE(first_done, rows.end());
  EXPECT_EQ(std::tie(first_done->current_downloaded, first_done->current_total,
                     first_done->total_downloaded, first_done->total),
            std::make_tuple(100, 100, 100, 150));
  const Row& second_opening = *(first_done + 1);
  EXPECT_EQ(second_opening.stage, "downloading");
  EXPECT_EQ(std::tie(second_opening.file_index, second_opening.current_downloaded,
                     second_opening.current_total, second_opening.total_downloaded),
            std::make_tuple(1, 0, 50, 100));
  const Row& last = rows.back();
  EXPECT_EQ(last.stage, "downloaded");
  EXPECT_EQ(std::tie(last.current_downloaded, last.total_downloaded), std::make_tuple(50, 150));
  // Every chunk row lies between the opening and closing numbers of its file.
  for (const Row& row : rows) {
    EXPECT_LE(row.current_downloaded, row.current_total);
    EXPECT_LE(row.total_downloaded, row.total);
  }
}

TEST_F(PatchDownload, RefusedCompressionEndsTheDownloadAndKeepsEarlierFilesStaged) {
  for (const char* compression : {"gzip", "ZSTD"}) {
    SCOPED_TRACE(compression);
    auto files = serve_files(3);
    files[2].compression = compression;
    auto result = download(files);
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error(),
              std::string("Unsupported patch compression '") + compression + "' for three.dds.");
    EXPECT_TRUE(std::filesystem::exists(stage_dir(kTarget) / "one"));
    EXPECT_TRUE(std::filesystem::exists(stage_dir(kTarget) / "two"));
    EXPECT_EQ(requests_for("three"), 0u);
    state_.reset();
    site_->stop();
    site_.reset();
  }
}

TEST_F(PatchDownload, RefusesFileKeysThatAreNotPlainNamesBeforeAnyRequest) {
  for (const char* key : {"", ".", "..", "../one", "sub/one", "sub\\one", "c:one"}) {
    SCOPED_TRACE(key);
    if (!site_) serve_files(1);
    auto file = patch_entry("one", pattern(3000, 3), "one.dds");
    file.file_key = key;
    auto result = download({file});
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error(), "Patch file one.dds has file key '" + std::string(key) +
                                  "', which is not a plain file name.");
    EXPECT_EQ(requests_for("one"), 0u);
  }
  EXPECT_FALSE(std::filesystem::exists(stage_dir(kTarget).parent_path() / "one"));
}

TEST_F(PatchDownload, RefusedStatusFailsWithTheStatusAndEmitsNothingForThatFile) {
  auto files = serve_files(2);
  files[1].url = site_->base_url() + "/patch-files/missing";
  auto result = download(files);
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error(), "Patch file two.dds download failed with status 404 Not Found");
  for (const Row& row : progress_rows(app_)) EXPECT_EQ(row.file_key, "one");
}

TEST_F(PatchDownload, BodyOfTheWrongLengthFailsNamingBothLengthsUrlAndType) {
  auto files = serve_files(1);
  const std::uint64_t actual = files[0].compressed_size;

  files[0].compressed_size = actual + 10;
  auto shorter = download(files);
  ASSERT_FALSE(shorter.ok());
  EXPECT_EQ(shorter.error(), "Patch file one.dds compressed size mismatch: expected " +
                                 std::to_string(actual + 10) + " bytes, got " +
                                 std::to_string(actual) + " bytes from " + files[0].url +
                                 " (content-type: application/zstd).");

  RecordingApp longer_app;
  files[0].compressed_size = actual - 100;
  auto longer = download_with(files, longer_app);
  ASSERT_FALSE(longer.ok());
  EXPECT_EQ(longer.error(), "Patch file one.dds compressed size mismatch: expected " +
                                std::to_string(actual - 100) + " bytes, got more than " +
                                std::to_string(actual - 100) + " bytes from " + files[0].url +
                                " (content-type: application/zstd).");
  auto rows = progress_rows(longer_app);
  ASSERT_FALSE(rows.empty());
  EXPECT_EQ(rows.back().current_downloaded, actual - 100);
  EXPECT_EQ(rows.back().total_downloaded, actual);
  EXPECT_FALSE(std::filesystem::exists(stage_dir(kTarget) / "one"));
}

// A body that goes on long past its listed size (here a gigabyte, as good as endless) is cut
// off at the first chunk beyond it: a bounded number of events, a bounded count of bytes.
TEST_F(PatchDownload, BodyThatGoesOnPastItsListedSizeEndsAtOnce) {
  auto files = serve_files(1);
  test_site::Fault endless;
  endless.oversized = std::uint64_t{1} << 30;
  site_->set_fault("/patch-files/one", endless);
  files[0].compressed_size = 5150;

  auto result = download(files);
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error(),
            "Patch file one.dds compressed size mismatch: expected 5150 bytes, got more than 5150 "
            "bytes from " +
                files[0].url + " (content-type: application/zstd).");
  auto rows = progress_rows(app_);
  ASSERT_FALSE(rows.empty());
  EXPECT_LT(rows.size(), 100u);
  EXPECT_EQ(rows.back().current_downloaded, 5150u);
  EXPECT_GT(rows.back().total_downloaded, 5150u);
  EXPECT_LT(rows.back().total_downloaded, 5150u + (1u << 20));
  EXPECT_FALSE(std::filesystem::exists(stage_dir(kTarget) / "one"));
  EXPECT_FALSE(std::filesystem::exists(stage_dir(kTarget) / "one.tmp"));
}

// A small body that expands to far more than listed, and a content listed far larger than it
// is: neither is ever held in memory, and neither leaves a file behind.
TEST_F(PatchDownload, ContentSizeTheListOrTheBodyOverstatesCostsNoMemory) {
  const std::string expands = testing::zstd_zero_frame(std::size_t{128} << 20);
  const struct {
    const char* label;
    std::uint64_t listed_size;
  } cases[] = {
      {"listed at a kilobyte", 1000},
      {"listed at 4 GiB", 4294967295u},
      {"listed at a terabyte", std::uint64_t{1} << 40},
  };
  serve_files(1);
  site_->set_fault("/patch-files/one", answer_with(200, expands, "application/zstd"));
  LauncherPatchFile file = patch_entry("one", "", "one.dds");
  file.compressed_size = expands.size();
  file.compressed_sha256 = sha256_bytes_hex(expands);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    file.size = c.listed_size;
    PeakMemory peak;
    const std::uint64_t before = peak.bytes();
    auto result = download({file});
    const std::uint64_t growth = peak.bytes() - before;
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error(), "Patch file one.dds decompressed size mismatch.");
    EXPECT_LT(growth, std::uint64_t{64} << 20);
    EXPECT_TRUE(std::filesystem::is_empty(stage_dir(kTarget)));
  }
}

TEST_F(PatchDownload, AnswerWithoutContentTypeIsNamedUnknown) {
  auto files = serve_files(1);
  site_->set_fault("/patch-files/one", answer_with(200, "short", ""));
  auto result = download(files);
  ASSERT_FALSE(result.ok());
  EXPECT_TRUE(
      result.error().ends_with("got 5 bytes from " + files[0].url + " (content-type: unknown)."))
      << result.error();
}

TEST_F(PatchDownload, EachVerificationStepHasItsOwnMessage) {
  struct Case {
    const char* name;
    void (*spoil)(LauncherPatchFile&);
    const char* message;
  };
  const Case cases[] = {
      {"compressed digest",
       [](LauncherPatchFile& f) { f.compressed_sha256 = sha256_bytes_hex(""); },
       "Patch file one.dds failed compressed SHA-256 verification."},
      {"decompressed size", [](LauncherPatchFile& f) { f.size += 1; },
       "Patch file one.dds decompressed size mismatch."},
      {"decompressed digest", [](LauncherPatchFile& f) { f.sha256 = sha256_bytes_hex(""); },
       "Patch file one.dds failed SHA-256 verification."},
  };
  auto files = serve_files(1);
  for (const Case& c : cases) {
    LauncherPatchFile file = files[0];
    c.spoil(file);
    auto result = download({file});
    ASSERT_FALSE(result.ok()) << c.name;
    EXPECT_EQ(result.error(), c.message) << c.name;
  }
  EXPECT_FALSE(std::filesystem::exists(stage_dir(kTarget) / "one"));

  // A body that is not zstd, listed with its true size and digest.
  site_->set_fault("/patch-files/one", answer_with(200, "not zstd at all", "application/zstd"));
  LauncherPatchFile file = files[0];
  file.compressed_size = 15;
  file.compressed_sha256 = sha256_bytes_hex("not zstd at all");
  auto result = download({file});
  ASSERT_FALSE(result.ok());
  EXPECT_TRUE(result.error().starts_with("Failed to decompress patch file one.dds: "))
      << result.error();
}

// The body is decompressed while it arrives, but its checks keep their order: a body that is
// also not zstd fails on its length or its compressed digest first.
TEST_F(PatchDownload, LengthAndCompressedDigestAreJudgedBeforeTheDecompression) {
  auto files = serve_files(1);
  site_->set_fault("/patch-files/one", answer_with(200, "not zstd at all", "application/zstd"));
  const struct {
    const char* name;
    std::uint64_t compressed_size;
    std::string compressed_sha256;
    std::string message_start;
  } cases[] = {
      {"length", 16, sha256_bytes_hex("not zstd at all"),
       "Patch file one.dds compressed size mismatch: expected 16 bytes, got 15 bytes"},
      {"compressed digest", 15, sha256_bytes_hex("other"),
       "Patch file one.dds failed compressed SHA-256 verification."},
      {"decompression", 15, sha256_bytes_hex("not zstd at all"),
       "Failed to decompress patch file one.dds: "},
  };
  for (const auto& c : cases) {
    LauncherPatchFile file = files[0];
    file.compressed_size = c.compressed_size;
    file.compressed_sha256 = c.compressed_sha256;
    auto result = download({file});
    ASSERT_FALSE(result.ok()) << c.name;
    EXPECT_TRUE(result.error().starts_with(c.message_start)) << c.name << ": " << result.error();
  }
}

// Buffers are reused from file to file: a small file after a large one (whose body arrives in
// many pieces) is staged with exactly its own content.
TEST_F(PatchDownload, ASmallFileAfterALargeOneIsStagedWithOnlyItsOwnContent) {
  const std::string large = pattern(600'000, 11);
  const std::string small = pattern(3000, 12);
  add_patch_file("large", large);
  add_patch_file("small", small);
  start_site();
  auto result = download(
      {patch_entry("large", large, "large.dds"), patch_entry("small", small, "small.dds")});
  ASSERT_TRUE(result.ok()) << result.error();
  EXPECT_EQ(read_file(stage_dir(kTarget) / "large"), large);
  EXPECT_EQ(read_file(stage_dir(kTarget) / "small"), small);
}

TEST_F(PatchDownload, TransportFailuresBeforeAndDuringTheBody) {
  auto files = serve_files(1);
  LauncherPatchFile unreachable = files[0];
  unreachable.url = "http://127.0.0.1:1/one";
  auto refused = download({unreachable});
  ASSERT_FALSE(refused.ok());
  EXPECT_TRUE(refused.error().starts_with("Failed to download patch file one.dds: "))
      << refused.error();

  test_site::Fault cut;
  cut.cut_after = 100;
  site_->set_fault("/patch-files/one", cut);
  auto broken = download(files);
  ASSERT_FALSE(broken.ok());
  EXPECT_TRUE(broken.error().starts_with("Failed while downloading patch file one.dds: "))
      << broken.error();
}

// A patch file is zstd content sent as it is; a coding on top of it was never asked for.
TEST_F(PatchDownload, AFileSentInAContentCodingFailsNamingTheCoding) {
  auto files = serve_files(1);
  test_site::Fault coded;
  coded.headers = {{"Content-Encoding", "gzip"}};
  site_->set_fault("/patch-files/one", coded);
  auto result = download(files);
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error(),
            "Failed while downloading patch file one.dds: error decoding "
            "response body for url (" +
                files[0].url +
                "): the site sent the answer with Content-Encoding gzip, which "
                "the launcher did not ask for");
  EXPECT_FALSE(std::filesystem::exists(stage_dir(kTarget) / "one"));
}

TEST_F(PatchDownload, EntriesSharingAFileKeyShareOneStagedFileTheLaterWins) {
  add_patch_file("one", "first content");
  add_patch_file("two", "second content");
  start_site();
  auto first = patch_entry("one", "first content", "a.dds");
  auto second = patch_entry("two", "second content", "b.dds");
  second.file_key = "one";
  auto result = download({first, second});
  ASSERT_TRUE(result.ok()) << result.error();
  EXPECT_EQ(read_file(stage_dir(kTarget) / "one"), "second content");
  EXPECT_FALSE(std::filesystem::exists(stage_dir(kTarget) / "two"));
}

TEST_F(PatchDownload, AFullDiskUnderTheStagingFolderNamesItsCauseAndLeavesTheClientAlone) {
  SmallDisk disk(1 << 20);
  if (!disk.mounted()) GTEST_SKIP() << "no right to mount a tmpfs here";
  cache_home_.set(disk.path().string());
  auto files = serve_files(3);
  const auto client_before = folder_names(client_.path());
  disk.leave_free(4096);  // room for the first staged file only

  auto downloaded = download(files);
  ASSERT_FALSE(downloaded.ok());
  EXPECT_EQ(downloaded.error(), "Failed to write staged patch file " +
                                    (stage_dir(kTarget) / "two.tmp").string() +
                                    ": No space left on device");
  EXPECT_EQ(read_file(stage_dir(kTarget) / "one"), pattern(3000, 3));
  EXPECT_EQ(folder_names(client_.path()), client_before);
}

// The content outgrows the disk long after its small body has arrived: the write's failure
// stops the decoding of the many megabytes still to come, and nothing is left staged.
TEST_F(PatchDownload, AWriteFailingMidwayThroughALargeFileEndsItsDownload) {
  SmallDisk disk(1 << 20);
  if (!disk.mounted()) GTEST_SKIP() << "no right to mount a tmpfs here";
  cache_home_.set(disk.path().string());
  const std::string content(std::size_t{32} << 20, 'x');
  add_patch_file("one", content);
  start_site();

  auto downloaded = download({patch_entry("one", content, "one.dds")});
  ASSERT_FALSE(downloaded.ok());
  EXPECT_EQ(downloaded.error(), "Failed to write staged patch file " +
                                    (stage_dir(kTarget) / "one.tmp").string() +
                                    ": No space left on device");
  EXPECT_TRUE(std::filesystem::is_empty(stage_dir(kTarget)));
}

TEST_F(PatchDownload, EmptyListCreatesTheStagingFolderOnly) {
  start_site();
  auto result = download({});
  ASSERT_TRUE(result.ok()) << result.error();
  EXPECT_TRUE(std::filesystem::is_directory(stage_dir(kTarget)));
  EXPECT_TRUE(std::filesystem::is_empty(stage_dir(kTarget)));
  EXPECT_TRUE(app_.events().empty());
}

// Looks into the staging folder when the first file's transfer begins.
class StagingFolderProbe : public RecordingApp {
 public:
  explicit StagingFolderProbe(std::filesystem::path stage_dir) : stage_dir_(std::move(stage_dir)) {}
  Result<void> emit(std::string_view name, const std::string& payload) override {
    if (!first_seen_) first_seen_ = folder_names(stage_dir_);
    return RecordingApp::emit(name, payload);
  }
  std::optional<std::set<std::string>> first_seen_;

 private:
  std::filesystem::path stage_dir_;
};

// A download cut short leaves files staged. The next one takes none of them for its own and
// renames no staged file over an earlier one (which makes the file system flush it first).
TEST_F(PatchDownload, ADownloadAfterACutShortOneStagesIntoAnEmptyFolder) {
  auto files = serve_files(3);
  site_->set_fault("/patch-files/three", answer_with(503, "busy"));
  ASSERT_FALSE(download(files).ok());
  write_file(stage_dir(kTarget) / "from-an-older-list", "stale");
  ASSERT_EQ(folder_names(stage_dir(kTarget)),
            (std::set<std::string>{"one", "two", "from-an-older-list"}));
  site_->clear_faults();

  StagingFolderProbe probe(stage_dir(kTarget));
  auto result = download_with(files, probe);
  ASSERT_TRUE(result.ok()) << result.error();
  EXPECT_EQ(probe.first_seen_, std::set<std::string>{"one.tmp"});  // the first file's own
  EXPECT_EQ(folder_names(stage_dir(kTarget)), (std::set<std::string>{"one", "two", "three"}));
  EXPECT_EQ(read_file(stage_dir(kTarget) / "two"), pattern(3001, 4));
}

// What earlier downloads of this client folder left for other levels goes; the staging folders
// of other client folders stay, and nothing is followed through a link.
TEST_F(PatchDownload, RemovesTheStagingFoldersOfOtherLevelsOfTheSameClientFolderOnly) {
  namespace fs = std::filesystem;
  const fs::path digest_folder = stage_dir(kTarget).parent_path();
  const fs::path outside = temp_.path() / "outside";
  write_new_file(outside / "kept.txt", "the user's own file");
  write_new_file(stage_dir(4) / "one", "staged for level 4");
  fs::create_symlink(outside / "kept.txt", stage_dir(4) / "link-to-a-file");
  fs::create_directory_symlink(outside, stage_dir(4) / "link-to-a-folder");
  write_new_file(stage_dir(12) / "sub" / "two", "staged for level 12");
  fs::create_directory_symlink(outside, digest_folder / "3");
  write_new_file(digest_folder / "notes" / "kept", "not a level's folder");
  const fs::path other_client = game_patch_stage_dir(client_.path() / "other", 4);
  write_new_file(other_client / "one", "another client's");

  auto files = serve_files(1);
  auto result = download(files);
  ASSERT_TRUE(result.ok()) << result.error();
  EXPECT_EQ(folder_names(digest_folder), (std::set<std::string>{"3", "5", "notes"}));
  EXPECT_EQ(folder_names(outside), std::set<std::string>{"kept.txt"});
  EXPECT_EQ(read_file(outside / "kept.txt"), "the user's own file");
  EXPECT_EQ(read_file(digest_folder / "notes" / "kept"), "not a level's folder");
  EXPECT_EQ(read_file(other_client / "one"), "another client's");
  EXPECT_EQ(read_file(stage_dir(kTarget) / "one"), pattern(3000, 3));
}

TEST_F(PatchDownload, StagingFolderThatCannotBeCreatedIsReported) {
  start_site();
  write_new_file(stage_dir(kTarget).parent_path(), "a file where a folder belongs");
  auto result = download({});
  ASSERT_FALSE(result.ok());
  EXPECT_TRUE(result.error().starts_with("Failed to create patch staging directory " +
                                         stage_dir(kTarget).string() + ": "))
      << result.error();
}

// Another local user prepares the staging place with a link to a file of the user's: in the
// temporary folder, where the staging folder used to be, or in a cache folder open to all (as
// /tmp is). The download never writes through the link; where the other user's folders would
// hold the staging folder, it is refused before anything is requested.
class StagingPlacePreparedByAnotherUser : public PatchDownload {
 protected:
  void SetUp() override {
    // The other user may pass through the test's folders and write where /tmp lets anybody.
    std::filesystem::permissions(
        temp_.path(), std::filesystem::perms::owner_all | std::filesystem::perms::others_exec);
    write_file(victim_, "the user's own file");
    for (const auto& shared : {temp_.path() / "tmp", temp_.path() / "cache"}) {
      std::filesystem::create_directories(shared);
      std::filesystem::permissions(
          shared, std::filesystem::perms::all | std::filesystem::perms::sticky_bit);
    }
    tmpdir_.set((temp_.path() / "tmp").string());
  }

  // Below `root`, as the other user: the folders of `stage_below` and a link "one.tmp" in the
  // last of them to the victim.
  void plant(const std::filesystem::path& root, const std::string& stage_below) {
    as_nobody("cd " + root.string() + " && mkdir -p -m 777 " + stage_below + " && ln -s " +
              victim_.string() + " " + stage_below + "/one.tmp");
  }

  std::string stage_below() const {
    return "patches/" + sha256_bytes_hex(client_.path().string()) + "/" + std::to_string(kTarget);
  }

  std::filesystem::path cache() const { return temp_.path() / "cache"; }

  const std::filesystem::path victim_ = temp_.path() / "victim.txt";
};

TEST_F(StagingPlacePreparedByAnotherUser, TheOldPlaceInTheTemporaryFolderIsNotUsed) {
  plant(temp_.path() / "tmp", "greyhollows-launcher/" + stage_below());
  auto files = serve_files(1);
  auto result = download(files);
  ASSERT_TRUE(result.ok()) << result.error();
  EXPECT_EQ(read_file(victim_), "the user's own file");
  EXPECT_EQ(read_file(stage_dir(kTarget) / "one"), pattern(3000, 3));
  EXPECT_TRUE(stage_dir(kTarget).string().starts_with(cache().string()));
}

TEST_F(StagingPlacePreparedByAnotherUser, FoldersOfTheirsInTheCacheFolderAreRefused) {
  const struct {
    const char* label;
    bool app_folder_ours_first;  // the user made it open to all, and narrows it after
    std::string prepare;         // as the other user, in the cache folder
    std::string refused;         // below the cache folder
    std::string reason;
  } cases[] = {
      {"app folder of theirs", false, "true", "greyhollows-launcher", " belongs to another user"},
      {"app folder a link", false, "mkdir -m 777 theirs && ln -s theirs greyhollows-launcher",
       "greyhollows-launcher", " is a link"},
      {"patches folder of theirs", true, "true", "greyhollows-launcher/patches",
       " belongs to another user"},
  };
  auto files = serve_files(1);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    std::filesystem::remove_all(cache() / "greyhollows-launcher");
    std::filesystem::remove_all(cache() / "theirs");
    if (c.app_folder_ours_first) {
      std::filesystem::create_directory(cache() / "greyhollows-launcher");
      std::filesystem::permissions(cache() / "greyhollows-launcher", std::filesystem::perms::all);
    }
    as_nobody("cd " + cache().string() + " && " + c.prepare);
    plant(cache(), "greyhollows-launcher/" + stage_below());
    if (c.app_folder_ours_first) {
      std::filesystem::permissions(cache() / "greyhollows-launcher", std::filesystem::perms::all,
                                   std::filesystem::perm_options::remove);
      std::filesystem::permissions(cache() / "greyhollows-launcher",
                                   std::filesystem::perms::owner_all,
                                   std::filesystem::perm_options::add);
    }

    auto result = download(files);
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error(), "Failed to create patch staging directory " +
                                  stage_dir(kTarget).string() + ": Folder " +
                                  (cache() / c.refused).string() + c.reason);
    EXPECT_EQ(read_file(victim_), "the user's own file");
    EXPECT_EQ(requests_for("one"), 0u);
  }
}

}  // namespace
}  // namespace launcher::testing
