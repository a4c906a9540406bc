/*
 * Checks the file digest against an in-memory digest of the same bytes, the exact texts of the
 * open and read errors, and which spellings of an expected digest count as equal. The files live
 * in temporary folders made for each test.
 */
#include "game/sha256_digest.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "game/test_temp_folder.hpp"

namespace launcher {
namespace {

constexpr std::string_view kAbcDigest =
    "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";

TEST(Sha256FileHex, EqualsTheDigestOfTheWholeContentAcrossBufferBoundaries) {
  TempFolder folder;
  std::string content;
  // The 200003 bytes fill the 65536-byte buffer three times and leave 3395 for a short last read.
  // The pattern repeats every 251 bytes, which does not divide the buffer size, so successive
  // chunks differ and a repeated or swapped one would change the digest.
  for (int i = 0; i < 200'003; ++i) content.push_back(static_cast<char>(i * 7 % 251));
  const auto path = folder.path() / "RErudu.exe";
  std::ofstream(path, std::ios::binary) << content;

  auto digest = sha256_file_hex(path);
  ASSERT_TRUE(digest.ok()) << digest.error();
  EXPECT_EQ(*digest, sha256_bytes_hex(content));
}

TEST(Sha256FileHex, NamesTheExecutableWhenItCannotBeOpenedOrRead) {
  TempFolder folder;
  const auto missing = folder.path() / "RErudu.exe";
  auto opened = sha256_file_hex(missing);
  ASSERT_FALSE(opened.ok());
  EXPECT_EQ(opened.error(),
            "Failed to open client executable " + missing.string() + ": No such file or directory");

  // A directory can be opened as a stream here but not read, which reaches the read error without
  // a damaged file.
  const auto directory = folder.path() / "folder";
  std::filesystem::create_directory(directory);
  auto read = sha256_file_hex(directory);
  ASSERT_FALSE(read.ok());
  EXPECT_EQ(read.error(),
            "Failed to read client executable " + directory.string() + ": Is a directory");
}

// White space is dropped at the ends only, including the non-ASCII U+00A0 and U+3000; a blank
// inside, a prefix or a missing character still makes the digests differ.
TEST(ExpectedDigestMatches, TrimsWhiteSpaceAndIgnoresLetterCaseOnly) {
  const std::string upper = "BA7816BF8F01CFEA414140DE5DAE2223B00361A396177A9CB410FF61F20015AD";
  struct Case {
    const char* name;
    std::string expected;
    bool matches;
  };
  const Case cases[] = {
      {"exact", std::string(kAbcDigest), true},
      {"upper case", upper, true},
      {"blanks and line breaks around", " \t" + upper + "\r\n", true},
      {"no-break space around", "\u00A0" + std::string(kAbcDigest) + "\u3000", true},
      {"0x prefix", "0x" + std::string(kAbcDigest), false},
      {"inner blank", std::string(kAbcDigest).insert(10, " "), false},
      {"one character short", std::string(kAbcDigest.substr(1)), false},
      {"empty", "", false},
      {"other digest", sha256_bytes_hex("abd"), false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(expected_digest_matches(c.expected, kAbcDigest), c.matches) << c.name;
  }
}

}  // namespace
}  // namespace launcher
