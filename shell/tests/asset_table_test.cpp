/*
 * Compares the embedded asset table with the page directory it is expected to mirror. Lookups go
 * through load_asset, which decompresses, or through find_asset, which gives the stored entry so
 * that sharing and size can be checked. Two entries made by hand show how damaged data is
 * reported.
 */
#include "shell/asset_table.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "shell/tests/fixture_tables.hpp"

namespace launcher {
namespace {

namespace fs = std::filesystem;

// Binary mode keeps the bytes as they are on disk. A file that cannot be opened gives an empty
// string, not an error.
std::string read_bytes(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return std::move(bytes).str();
}

TEST(AssetTable, EveryFileOfThePageBuildIsServedWithItsBytesAndMimeType) {
  // Looked up with at(), which throws for an extension not listed here, so a fixture file of a new
  // type needs a line in this map.
  const std::map<std::string, std::string> expected_types{
      {".html", "text/html; charset=utf-8"}, {".js", "text/javascript; charset=utf-8"},
      {".css", "text/css; charset=utf-8"},   {".png", "image/png"},
      {".json", "application/json"},
  };
  const auto table = fixture_page_assets();
  std::size_t files = 0;
  for (const auto& item : fs::recursive_directory_iterator(FIXTURE_PAGE_DIR)) {
    if (!item.is_regular_file()) continue;
    ++files;
    // Table keys are rooted at the page directory with forward slashes: assets/style.css becomes
    // "/assets/style.css".
    const std::string key = "/" + fs::relative(item.path(), FIXTURE_PAGE_DIR).generic_string();
    SCOPED_TRACE(key);
    auto served = load_asset(table, key);
    // Two layers are checked in turn: an empty optional means the path is not in the table, a
    // failed result that its entry could not be unpacked.
    ASSERT_TRUE(served.has_value());
    ASSERT_TRUE(served->ok()) << served->error();
    EXPECT_EQ((*served)->bytes, read_bytes(item.path()));
    EXPECT_EQ((*served)->mime_type, expected_types.at(item.path().extension().string()));
  }
  // The loop finds files missing from the table; equal counts also rule out table entries that
  // have no file.
  EXPECT_EQ(table.size(), files);
}

TEST(AssetTable, PathsOutsideTheTableAreNotFound) {
  // The lookup is exact: letter case and the leading slash count, and ".." is not resolved, even
  // where the resolved path would exist.
  for (const char* path :
       {"/missing.html", "launcher.html", "/LAUNCHER.HTML", "/", "", "/assets/../launcher.html"}) {
    EXPECT_FALSE(load_asset(fixture_page_assets(), path).has_value()) << path;
  }
}

TEST(AssetTable, IdenticalFilesShareOneCompressedCopy) {
  const auto* original = find_asset(fixture_page_assets(), "/images/emblem.png");
  const auto* copy = find_asset(fixture_page_assets(), "/images/emblem-copy.png");
  ASSERT_NE(original, nullptr);
  ASSERT_NE(copy, nullptr);
  // Equal pointers, not just equal bytes, prove that the data is stored once.
  EXPECT_EQ(original->compressed, copy->compressed);
}

TEST(AssetTable, TextIsStoredCompressed) {
  const auto* style = find_asset(fixture_page_assets(), "/assets/style.css");
  ASSERT_NE(style, nullptr);
  EXPECT_LT(style->compressed_size,
            read_bytes(fs::path(FIXTURE_PAGE_DIR) / "assets/style.css").size() / 2);
}

TEST(AssetTable, DamagedEntriesFailWithTheirPath) {
  const unsigned char garbage[] = {0xff, 0xff, 0xff, 0xff, 0x00, 0x13};
  const auto* style = find_asset(fixture_page_assets(), "/assets/style.css");
  ASSERT_NE(style, nullptr);
  // The second entry keeps a valid beginning but only half the data, so the failure must come from
  // noticing that the end is missing.
  const EmbeddedAsset damaged[] = {
      {"/garbage.css", "text/css", garbage, sizeof garbage},
      {"/truncated.css", "text/css", style->compressed, style->compressed_size / 2},
  };
  for (const auto& entry : damaged) {
    auto served = load_asset(damaged, entry.path);
    ASSERT_TRUE(served.has_value());
    ASSERT_FALSE(served->ok());
    EXPECT_TRUE(
        served->error().starts_with("Failed to decompress " + std::string(entry.path) + ": "))
        << served->error();
  }
}

}  // namespace
}  // namespace launcher
