/*
 * Pins how file names are encoded and decoded: round trips through encode_file_name and
 * decode_file_name, and the KXError given for bad input. An encoded name is one checksum symbol, a
 * body as long as the name, and one depth symbol looked up in an alphabet. Tests get valid input
 * from the encode helper, and some then damage one part to see how decoding responds. The detect
 * flag decides whether names that do not look encoded come back unchanged.
 */
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "kxfile/name.hpp"

namespace kxfile {
namespace {

// Reports a failure with EXPECT, since ASSERT needs a void function, and hands back an empty
// string so that the calling test goes on.
std::string encode(std::string_view name) {
  auto encoded = encode_file_name(name);
  EXPECT_TRUE(encoded.ok()) << name << ": " << error_text(encoded.error());
  return encoded.ok() ? encoded.value() : std::string();
}

// Lowers A to Z by arithmetic, without the locale, to give the expected text independently of the
// code under test.
std::string lowered_ascii(std::string_view name) {
  std::string lowered(name);
  for (char& c : lowered)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return lowered;
}

TEST(EncodeFileNameTest, InputErrors) {
  // The accented name is 9 bytes and the last one 4, the length that abcd passes with, so the
  // character is what fails there and not the length.
  const struct {
    const char* label;
    std::string_view name;
    KXError error;
  } cases[] = {
      {"empty name", "", KXError::NoHash},
      {"one byte", "a", KXError::InvalidLength},
      {"three bytes", "abc", KXError::InvalidLength},
      {"character outside ASCII", "caf\xC3\xA9.dds", KXError::InvalidCharacter},  // café.dds
      {"only character outside ASCII", "\xF0\x9F\x8E\xB5", KXError::InvalidCharacter},
  };
  for (const auto& c : cases) {
    const auto encoded = encode_file_name(c.name);
    ASSERT_FALSE(encoded.ok()) << c.label;
    EXPECT_EQ(encoded.error(), c.error) << c.label;
  }
}

TEST(EncodeFileNameTest, ResultIsChecksumBodyAndDepthSymbol) {
  const std::string encoded = encode("abcd");
  ASSERT_EQ(encoded.size(), 6u);
  const std::string_view alphabet(reinterpret_cast<const char*>(builtin_alphabet().data()), 84);
  const auto depth = alphabet.find(encoded.back());
  EXPECT_GE(depth, 1u);
  // A symbol missing from the alphabet makes find return npos, a huge number that passes the lower
  // bound and fails this one.
  EXPECT_LE(depth, 32u);
  EXPECT_NE(encoded.substr(1, 4), "abcd");
}

TEST(EncodeFileNameTest, NameIsLowerCasedFirst) {
  EXPECT_EQ(encode("Name.DDS"), encode("name.dds"));
  // The Kelvin sign lower-cases to an ASCII k, so it is admissible.
  EXPECT_EQ(encode("\xE2\x84\xAA"
                   "ey.dds"),
            encode("key.dds"));
}

TEST(FileNameCodecTest, DecodingAnEncodedNameGivesItLowerCased) {
  const std::string_view names[] = {
      "abcd",          "Name.DDS",
      "ui/button.dds", "Textures/Hero_01.TGA",
      "a b~c{}|",      "sound/bgm.ogg",
      "data.000",      std::string_view("!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!")};
  for (const std::string_view name : names) {
    const std::string encoded = encode(name);
    EXPECT_EQ(encoded.size(), name.size() + 2) << name;
    // Both modes must agree on a name that really is encoded; ui/button.dds has 13 bytes, so 15
    // when encoded.
    for (const bool detect : {false, true}) {
      const auto decoded = decode_file_name(encoded, std::nullopt, std::nullopt, detect);
      ASSERT_TRUE(decoded.ok()) << name << ": " << error_text(decoded.error());
      EXPECT_EQ(decoded.value(), lowered_ascii(name)) << name << " detect " << detect;
    }
  }
}

TEST(FileNameCodecTest, OwnAlphabetServesTheDepthSymbolOnly) {
  std::string own;
  // The 58 codes from A to z, letters and the signs between them; own must stay unchanged while
  // alphabet views its bytes.
  for (char c = 'A'; c <= 'z'; ++c) own += c;
  const ByteView alphabet(reinterpret_cast<const std::uint8_t*>(own.data()), own.size());

  const auto encoded = encode_file_name("maps/field.nx3", alphabet);
  ASSERT_TRUE(encoded.ok());
  const std::string builtin = encode("maps/field.nx3");
  EXPECT_EQ(encoded.value().substr(0, encoded.value().size() - 1),
            builtin.substr(0, builtin.size() - 1))
      << "checksum and body do not depend on the alphabet";
  const auto decoded = decode_file_name(encoded.value(), alphabet);
  ASSERT_TRUE(decoded.ok());
  EXPECT_EQ(decoded.value(), "maps/field.nx3");

  // abcr has depth (2 * 4 + 17 * 408) mod 32 = 0, that is 32: its depth symbol
  // lies at position 32, past an alphabet of 32 symbols.
  const auto too_short = encode_file_name("abcr", alphabet.first(32));
  ASSERT_FALSE(too_short.ok());
  EXPECT_EQ(too_short.error(), KXError::InvalidLength);
  // Positions count from 0, so 33 symbols are the fewest that reach position 32, here the letter
  // a.
  const auto just_long_enough = encode_file_name("abcr", alphabet.first(33));
  ASSERT_TRUE(just_long_enough.ok());
  EXPECT_EQ(just_long_enough.value().back(), own[32]);
}

TEST(DecodeFileNameTest, DetectReturnsNamesThatDoNotLookEncodedUnchanged) {
  const std::string encoded = encode("ui/button.dds");
  std::string wrong_checksum = encoded;
  // Picking B when the symbol is already A makes sure the checksum really changes, while body and
  // depth stay decodable.
  wrong_checksum.front() = wrong_checksum.front() == 'A' ? 'B' : 'A';
  for (const std::string_view name :
       {std::string_view("music/theme.ogg"), std::string_view(wrong_checksum),
        std::string_view("plain_name.dds")}) {
    const auto kept = decode_file_name(name, std::nullopt, std::nullopt, true);
    ASSERT_TRUE(kept.ok()) << name;
    EXPECT_EQ(kept.value(), name);
  }
  // Without detection the checksum is not looked at.
  const auto decoded = decode_file_name(wrong_checksum);
  ASSERT_TRUE(decoded.ok());
  EXPECT_EQ(decoded.value(), "ui/button.dds");
}

TEST(DecodeFileNameTest, InputErrors) {
  const std::string alphabet(reinterpret_cast<const char*>(builtin_alphabet().data()), 84);
  // A tab is not admissible: the encoder turns it into code 0.
  const std::string with_zero = encode("ab\tcd");
  ASSERT_NE(with_zero.find('\0'), std::string::npos);
  // The bad depth symbols are a blank, which the alphabet lacks, and the symbol at position 0,
  // below the smallest depth. The last name ends with the symbol for depth 5, so that its body is
  // the sole fault.
  const struct {
    const char* label;
    std::string name;
    bool detect;
    KXError error;
  } cases[] = {
      {"empty name", "", false, KXError::NoHash},
      {"empty name with detect", "", true, KXError::NoHash},
      {"one byte with detect", "a", true, KXError::InvalidLength},
      {"three bytes", "abc", false, KXError::InvalidLength},
      {"three bytes with detect", "abc", true, KXError::InvalidLength},
      {"depth symbol outside the alphabet", "xabc ", false, KXError::InvalidDepth},
      {"first symbol is no depth", "xabc" + alphabet.substr(0, 1), false, KXError::InvalidDepth},
      {"code 0 in the middle", with_zero, false, KXError::InvalidCharacter},
      {"character outside ASCII",
       "x\xC3\xA9"
       "ab" +
           alphabet.substr(5, 1),
       false, KXError::InvalidCharacter},
  };
  for (const auto& c : cases) {
    const auto decoded = decode_file_name(c.name, std::nullopt, std::nullopt, c.detect);
    ASSERT_FALSE(decoded.ok()) << c.label;
    EXPECT_EQ(decoded.error(), c.error) << c.label;
  }
}

}  // namespace
}  // namespace kxfile
