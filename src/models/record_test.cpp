/*
 * Drives the JSON record reader and writer with small records whose RecordSpec specialisations set
 * the keys, their order and any text bound. Text passes through parse_json_strict first and
 * reaches the field reader only if the whole document is accepted, so an input with faults of both
 * kinds reports the parser's. Tables of accepted and rejected inputs cover the reading
 * conventions, separate tests cover the limits on nesting, values, text length and quoted input,
 * and the last tests write records back to JSON.
 */
#include "models/record.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace launcher {

struct Item {
  std::string key;
  std::uint64_t size = 0;
};

// The members cover a range-checked integer, text, an optional, a list of records, a map and a
// boolean, each a different branch of read_value. Their declaration order matters as well, because
// the writer test initialises the struct by position.
struct Envelope {
  std::uint16_t status = 0;
  std::string message;
  std::optional<std::string> note;
  std::vector<Item> items;
  std::map<std::string, std::string> tags;
  bool active = false;
};

// One field is enough to make plural_elements take its singular form.
struct Single {
  std::uint32_t level = 0;
};

struct Named {
  std::string name;
  std::string note;
};

// The specialisations stand outside the unnamed namespace below because C++ wants them in a
// namespace that encloses the primary template, here launcher.
template <>
struct RecordSpec<Item> {
  static constexpr std::string_view name = "Item";
  static constexpr auto fields =
      std::make_tuple(field("key", &Item::key), field("size", &Item::size));
};

template <>
struct RecordSpec<Envelope> {
  static constexpr std::string_view name = "Envelope";
  // The tuple order is the order of values in the array form and of keys in written output. Moving
  // a field here breaks the array inputs and the expected text of the writer test, even if the
  // struct stays as it is.
  static constexpr auto fields =
      std::make_tuple(field("status", &Envelope::status), field("message", &Envelope::message),
                      field("note", &Envelope::note), field("items", &Envelope::items),
                      field("tags", &Envelope::tags), field("active", &Envelope::active));
};

template <>
struct RecordSpec<Named> {
  static constexpr std::string_view name = "Named";
  // Only `name` carries a bound. `note` keeps the default, the largest std::size_t, so its length
  // check can't trigger.
  static constexpr auto fields =
      std::make_tuple(field("name", &Named::name, 8), field("note", &Named::note));
};

template <>
struct RecordSpec<Single> {
  static constexpr std::string_view name = "Single";
  static constexpr auto fields = std::make_tuple(field("level", &Single::level));
};

namespace {

// The optional key is present too, so a reader that dropped it would be noticed. The round-trip
// test also starts from this text.
constexpr const char* kValid =
    R"({"status":200,"message":"ok","note":"n","items":[{"key":"a","size":5}],"tags":{"x":"y"},"active":true})";

TEST(RecordReader, ReadsEveryFieldKindFromAnObject) {
  auto envelope = read_json<Envelope>(kValid);
  ASSERT_TRUE(envelope) << envelope.error();
  EXPECT_EQ(envelope->status, 200);
  EXPECT_EQ(envelope->message, "ok");
  EXPECT_EQ(envelope->note, "n");
  ASSERT_EQ(envelope->items.size(), 1u);
  EXPECT_EQ(envelope->items[0].key, "a");
  EXPECT_EQ(envelope->items[0].size, 5u);
  EXPECT_EQ(envelope->tags, (std::map<std::string, std::string>{{"x", "y"}}));
  EXPECT_TRUE(envelope->active);
}

struct Accepted {
  // Becomes part of the GoogleTest test name, so it must be unique within the table and made of
  // letters, digits and underscores.
  const char* name;
  const char* text;
  std::optional<std::string> note;
  std::uint16_t status;
};

class RecordReaderAccepts : public testing::TestWithParam<Accepted> {};

TEST_P(RecordReaderAccepts, Input) {
  auto envelope = read_json<Envelope>(GetParam().text);
  ASSERT_TRUE(envelope) << envelope.error();
  EXPECT_EQ(envelope->note, GetParam().note);
  EXPECT_EQ(envelope->status, GetParam().status);
}

// 65535 is the largest u16 and must still fit. The array form applies at depth too: ["k",1] is
// read as an Item. "-0" reaches the reader as a signed integer, unlike other non-negative numbers,
// and takes the branch that accepts zero for unsigned members. "Status" counts as an unknown key
// beside "status", since keys match by case.
INSTANTIATE_TEST_SUITE_P(
    Cases, RecordReaderAccepts,
    testing::Values(
        Accepted{"OptionalMissing",
                 R"({"status":1,"message":"","items":[],"tags":{},"active":false})", std::nullopt,
                 1},
        Accepted{"OptionalNull",
                 R"({"status":1,"message":"","note":null,"items":[],"tags":{},"active":false})",
                 std::nullopt, 1},
        Accepted{
            "UnknownKeysOfAnyTypeSkipped",
            R"({"extra":{"deep":[1,null,"x"]},"status":2,"message":"","items":[],"tags":{},"active":false,"more":1.5,"Status":"case differs"})",
            std::nullopt, 2},
        Accepted{"ArrayFormInFieldOrder", R"([65535,"m","n",[["k",1]],{},true])", "n", 65535},
        Accepted{"ArrayFormOptionalNull", R"([0,"m",null,[],{},false])", std::nullopt, 0},
        Accepted{"NegativeZeroIsZero",
                 R"({"status":-0,"message":"","items":[],"tags":{},"active":false})", std::nullopt,
                 0},
        Accepted{
            "WhiteSpaceAround",
            " \n\t{\"status\":3,\"message\":\"\",\"items\":[],\"tags\":{},\"active\":false}\r\n ",
            std::nullopt, 3}),
    [](const auto& info) { return info.param.name; });

struct Rejected {
  const char* name;
  // A std::string rather than a C string, because some inputs hold a NUL byte and text after it
  // that must reach the parser.
  std::string text;
  const char* reason;  // expected to be part of the error text
};

class RecordReaderRejects : public testing::TestWithParam<Rejected> {};

TEST_P(RecordReaderRejects, InputWithReason) {
  auto envelope = read_json<Envelope>(GetParam().text);
  ASSERT_FALSE(envelope);
  EXPECT_NE(envelope.error().find(GetParam().reason), std::string::npos) << envelope.error();
}

// The value [0,"m",null,[],{},false] is 24 bytes long, so a NUL right after it is at offset 24,
// and at 25 with a space between. 18446744073709551616 is one more than the largest u64; the
// parser turns it into a floating point number, so it fails as a wrong type, not by the range
// check. A short array is refused before its fields are read, a long one only after they were all
// read without error.
INSTANTIATE_TEST_SUITE_P(
    Cases, RecordReaderRejects,
    testing::Values(
        Rejected{"EmptyInput", "", "parse error"},
        Rejected{"OnlyWhiteSpace", "  \n", "parse error"},
        Rejected{"TrailingValue", R"({"status":1} {})", "parse error"},
        Rejected{"TrailingGarbage", R"([0,"m",null,[],{},false]x)", "parse error"},
        Rejected{"NulAndGarbageAfterTheValue",
                 std::string(R"([0,"m",null,[],{},false])") + '\0' + " not JSON {{{",
                 "NUL byte at offset 24 of the JSON text"},
        Rejected{"NulAfterTheValue", std::string(R"([0,"m",null,[],{},false] )") + '\0',
                 "NUL byte at offset 25"},
        Rejected{"NotAnObject", R"("text")", "expected struct Envelope"},
        Rejected{"NullRecord", "null", "invalid type: null, expected struct Envelope"},
        Rejected{"DuplicateKey",
                 R"({"status":1,"status":1,"message":"","items":[],"tags":{},"active":false})",
                 "duplicate field `status`"},
        Rejected{
            "DuplicateKeyInNestedRecord",
            R"({"status":1,"message":"","items":[{"key":"a","key":"b","size":1}],"tags":{},"active":false})",
            "duplicate field `key`"},
        Rejected{"DuplicateMapKey",
                 R"({"status":1,"message":"","items":[],"tags":{"x":"1","x":"2"},"active":false})",
                 "duplicate field `x`"},
        Rejected{"RequiredMissing", R"({"status":1,"items":[],"tags":{},"active":false})",
                 "missing field `message`"},
        Rejected{"RequiredTextNull",
                 R"({"status":1,"message":null,"items":[],"tags":{},"active":false})",
                 "invalid type: null, expected a string"},
        Rejected{"KeysMatchCase",
                 R"({"Status":1,"message":"","items":[],"tags":{},"active":false})",
                 "missing field `status`"},
        Rejected{"IntegerAsText",
                 R"({"status":"1","message":"","items":[],"tags":{},"active":false})",
                 "expected u16"},
        Rejected{"IntegerTooLarge",
                 R"({"status":70000,"message":"","items":[],"tags":{},"active":false})",
                 "integer `70000`, expected u16"},
        Rejected{"IntegerNegative",
                 R"({"status":-1,"message":"","items":[],"tags":{},"active":false})",
                 "integer `-1`, expected u16"},
        Rejected{"IntegerWithFraction",
                 R"({"status":1.5,"message":"","items":[],"tags":{},"active":false})",
                 "floating point"},
        Rejected{"IntegerWrittenAsFloat",
                 R"({"status":1.0,"message":"","items":[],"tags":{},"active":false})",
                 "floating point"},
        Rejected{
            "U64Overflow",
            R"({"status":1,"message":"","items":[{"key":"a","size":18446744073709551616}],"tags":{},"active":false})",
            "expected u64"},
        Rejected{"NestedRecordFieldMissing",
                 R"({"status":1,"message":"","items":[{"key":"a"}],"tags":{},"active":false})",
                 "missing field `size`"},
        Rejected{"NestedRecordWrongType",
                 R"({"status":1,"message":"","items":["a"],"tags":{},"active":false})",
                 "expected struct Item"},
        Rejected{"MapValueNotText",
                 R"({"status":1,"message":"","items":[],"tags":{"x":1},"active":false})",
                 "expected a string"},
        Rejected{"ArrayFormTooShortEvenIfOptionalLast", R"([0,"m",null,[],{}])",
                 "invalid length 5, expected struct Envelope with 6 elements"},
        Rejected{"ArrayFormTooLong", R"([0,"m",null,[],{},false,1])",
                 "expected struct Envelope with 6 elements"},
        Rejected{"NestedArrayFormTooShort", R"([0,"m",null,[["k"]],{},false])",
                 "invalid length 1, expected struct Item with 2 elements"},
        Rejected{
            "ByteOrderMarkBeforeTheValue",
            "\xEF\xBB\xBF{\"status\":1,\"message\":\"\",\"items\":[],\"tags\":{},\"active\":false}",
            "byte-order mark before the JSON value"},
        Rejected{"BooleanAsNumber", R"({"status":1,"message":"","items":[],"tags":{},"active":1})",
                 "expected a boolean"}),
    [](const auto& info) { return info.param.name; });

// Deep nesting costs memory by the level; no record comes near the bound.
TEST(RecordReader, NestingIsBoundedAt128Levels) {
  // Arrays and objects open through different parser events but share one depth count, so both are
  // tried.
  const struct { std::string open, close; } kinds[] = {{"[", "]"}, {"{\"a\":", "}"}};
  for (const auto& kind : kinds) {
    // Wraps a 0 in the given number of containers: two levels of the first kind give [[0]]. The
    // inner number is a value but adds no level.
    auto nested = [&](int levels) {
      std::string text;
      for (int i = 0; i < levels; ++i) text += kind.open;
      text += "0";
      for (int i = 0; i < levels; ++i) text += kind.close;
      return text;
    };
    EXPECT_TRUE(parse_json_strict(nested(128))) << kind.open;
    auto deeper = parse_json_strict(nested(129));
    ASSERT_FALSE(deeper) << kind.open;
    EXPECT_EQ(deeper.error(), "JSON nested deeper than 128 levels");
  }
  // The brackets are never closed, yet the reason is the depth and not a parse error: the builder
  // stops at the 129th bracket, long before the end of the input.
  EXPECT_EQ(parse_json_strict(std::string(50'000'000, '[')).error(),
            "JSON nested deeper than 128 levels");
}

// Each value costs memory whatever its text's length; two million is twice a patch list of
// 100,000 files. A repeat is still found deep into a long array of objects.
TEST(RecordReader, ValueCountIsBoundedAndRepeatsFoundAtAnyLength) {
  // Each item brings a comma and the last comma is overwritten by the closing bracket: two items
  // "0" give [0,0]. The count must be at least 1, or the opening bracket itself would be
  // overwritten.
  auto array_of = [](std::size_t count, std::string_view item) {
    std::string text = "[";
    for (std::size_t i = 0; i < count; ++i) (text += item) += ',';
    text.back() = ']';
    return text;
  };
  // The array is a value as well: 1,999,999 numbers and the array make exactly 2,000,000, the last
  // count allowed.
  auto at_cap = parse_json_strict(array_of(1'999'999, "0"));
  ASSERT_TRUE(at_cap) << at_cap.error();
  EXPECT_EQ(at_cap->size(), 1'999'999u);
  EXPECT_EQ(parse_json_strict(array_of(2'000'000, "0")).error(),
            "JSON holds more than 2000000 values");
  // A container counts once, when it opens, so empty objects reach the cap just as numbers do.
  EXPECT_EQ(parse_json_strict(array_of(2'000'000, "{}")).error(),
            "JSON holds more than 2000000 values");
  // Each object counts as three values, itself and two numbers, so the document has 600,001 and
  // stays below the cap. The "x" at the end can only be reported if the parser got through the
  // whole array.
  auto repeat = parse_json_strict(array_of(200'000, R"({"a":1,"b":2})") + "x");
  EXPECT_NE(repeat.error().find("parse error"), std::string::npos) << repeat.error();
  std::string late_repeat = array_of(200'000, R"({"a":1,"b":2})");
  // Goes in just before the closing bracket. The two "b" keys have another key between them, so
  // comparing a key with the previous one alone would miss the repeat.
  late_repeat.insert(late_repeat.size() - 1, R"(,{"b":1,"a":2,"b":3})");
  EXPECT_EQ(parse_json_strict(late_repeat).error(), "duplicate field `b`");
}

TEST(RecordReader, ABoundedTextFieldTakesUpToItsBoundAndNamesItselfBeyond) {
  const std::string over = "invalid length 9, expected a string of at most 8 bytes at `name`";
  const struct {
    const char* name;
    // The five letters of the "counted in bytes" case take two bytes each in UTF-8, so they
    // measure 10 against a bound of 8. A number in place of the text skips the length check and
    // fails on its type, still with the field's name added.
    std::string text;
    std::string outcome;  // the name read, or the reason
  } cases[] = {
      {"at the bound", R"({"name":"12345678","note":""})", "12345678"},
      {"a byte over", R"({"name":"123456789","note":""})", over},
      {"over in the array form", R"(["123456789",""])", over},
      {"counted in bytes", R"({"name":"ééééé","note":""})",
       "invalid length 10, expected a string of at most 8 bytes at `name`"},
      {"not a string", R"({"name":1,"note":""})",
       "invalid type: integer `1`, expected a string at `name`"},
      {"other fields unbounded", R"({"name":"n","note":")" + std::string(100'000, 'x') + "\"}",
       "n"},
  };
  for (const auto& c : cases) {
    auto named = read_json<Named>(c.text);
    // One column serves both results: a record that reads gives its name, one that fails gives its
    // reason, and either must match in full.
    EXPECT_EQ(named ? named->name : named.error(), c.outcome) << c.name;
  }
}

// A reason names what it met, but never copies more of the input than a short excerpt.
TEST(RecordReader, ReasonsQuoteAtMostAnExcerptOfTheInput) {
  const std::string long_text(4'000'000, 'a');
  const struct {
    const char* name;
    std::string text;
    // Only the start is compared, since the rest depends on the input's length and on where the
    // excerpt is cut. The cases take different routes to an excerpt: parse_error for the
    // unterminated string and the huge number, describe for the wrong type, and key for the
    // repeat.
    std::string reason;  // the start of the error
  } cases[] = {
      {"unterminated string", R"({"status":")" + long_text,
       "[json.exception.parse_error.101] parse error at line 1, column "},
      {"number too large for any type", "[" + std::string(8'000'000, '9') + "]",
       "[json.exception.out_of_range.406] number overflow parsing '999"},
      {"text where a number belongs",
       R"({"status":")" + long_text + R"(","message":"","items":[],"tags":{},"active":false})",
       R"(invalid type: string "aaa)"},
      {"repeated long key", R"({")" + long_text + R"(":1,")" + long_text + R"(":2})",
       "duplicate field `aaa"},
  };
  for (const auto& c : cases) {
    auto envelope = read_json<Envelope>(c.text);
    ASSERT_FALSE(envelope) << c.name;
    EXPECT_TRUE(envelope.error().starts_with(c.reason)) << c.name << ": " << envelope.error();
    // The ellipsis shows that the text was shortened, and the size limit below that the whole
    // reason stays small although the inputs run to millions of bytes.
    EXPECT_NE(envelope.error().find("…"), std::string::npos) << c.name;
    EXPECT_LT(envelope.error().size(), 300U) << c.name;
  }
}

TEST(RecordReader, ArrayFormOfOneFieldRecordNamesOneElement) {
  auto single = read_json<Single>("[]");
  ASSERT_FALSE(single);
  EXPECT_NE(single.error().find("expected struct Single with 1 element"), std::string::npos)
      << single.error();
  // The check above would also pass for "1 elements", which contains "1 element", so the plural
  // has to be ruled out separately.
  EXPECT_EQ(single.error().find("1 elements"), std::string::npos) << single.error();
}

TEST(RecordReader, ReadsFromParsedJsonAsFromText) {
  auto parsed = parse_json_strict(kValid);
  ASSERT_TRUE(parsed) << parsed.error();
  auto envelope = read_json_value<Envelope>(*parsed);
  ASSERT_TRUE(envelope) << envelope.error();
  EXPECT_EQ(envelope->items.at(0).size, 5u);
}

TEST(RecordWriter, WritesKeysInFieldOrderAndAbsentOptionalsAsNull) {
  // The size is the largest u64 and must come out digit for digit, not rounded as a floating point
  // number. The tags are given as b, a but written as a, b, because std::map sorts its keys, while
  // the record's own keys keep the order of the tuple.
  Envelope envelope{
      7, "hi", std::nullopt, {{"k", 18446744073709551615ull}}, {{"b", "2"}, {"a", "1"}}, true};
  EXPECT_EQ(
      to_json_value(envelope).dump(),
      R"({"status":7,"message":"hi","note":null,"items":[{"key":"k","size":18446744073709551615}],"tags":{"a":"1","b":"2"},"active":true})");
}

TEST(RecordWriter, WrittenRecordReadsBackEqual) {
  auto first = read_json<Envelope>(kValid);
  ASSERT_TRUE(first);
  auto second = read_json<Envelope>(to_json_value(*first).dump());
  ASSERT_TRUE(second) << second.error();
  // Envelope has no equality operator, so the two records are compared through their JSON forms,
  // which hold every field.
  EXPECT_EQ(to_json_value(*second), to_json_value(*first));
}

}  // namespace
}  // namespace launcher
