/*
 * Checks the digest text against known values and shows that feeding data in pieces changes
 * nothing.
 */
#include "lib/sha256.hpp"

#include <gtest/gtest.h>

namespace launcher {
namespace {

TEST(Sha256, KnownDigestsInLowerCaseHex) {
  EXPECT_EQ(sha256_bytes_hex(""),
            "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(sha256_bytes_hex("abc"),
            "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

TEST(Sha256, PiecesGiveTheDigestOfTheWhole) {
  Sha256Stream stream;
  // The empty piece adds no bytes, so the stream sees just "abc".
  for (std::string_view piece : {"a", "", "bc"}) stream.update(piece);
  EXPECT_EQ(stream.finish_hex(), sha256_bytes_hex("abc"));
}

}  // namespace
}  // namespace launcher
