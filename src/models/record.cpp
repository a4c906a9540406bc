#include "models/record.hpp"

#include <vector>

#include "lib/text_excerpt.hpp"

namespace launcher {
namespace record_detail {

std::string describe(const nlohmann::json& value) {
  switch (value.type()) {
    case nlohmann::json::value_t::null:
      return "null";
    case nlohmann::json::value_t::boolean:
      return "boolean `" + value.dump() + "`";
    case nlohmann::json::value_t::string:
      return "string " + nlohmann::json(excerpt(value.get_ref<const std::string&>())).dump();
    case nlohmann::json::value_t::number_integer:
    case nlohmann::json::value_t::number_unsigned:
      return "integer `" + value.dump() + "`";
    case nlohmann::json::value_t::number_float:
      return "floating point `" + value.dump() + "`";
    case nlohmann::json::value_t::array:
      return "sequence";
    case nlohmann::json::value_t::object:
      return "map";
    default:
      return "value";
  }
}

std::string at_key(std::string_view key, const std::string& reason) {
  return reason + " at `" + std::string(key) + "`";
}

std::string too_long(std::size_t length, std::size_t max_bytes) {
  return "invalid length " + std::to_string(length) + ", expected a string of at most " +
         std::to_string(max_bytes) + " bytes";
}

std::string plural_elements(std::size_t count) {
  return std::to_string(count) + (count == 1 ? " element" : " elements");
}

}  // namespace record_detail

namespace {

// No record nests deeply; a bound keeps "[[[[..." from costing memory by the level.
constexpr std::size_t kMaxNesting = 128;

// Each value costs tens of bytes of memory whatever its text's length: a bound on their number
// bounds the document. A patch list of 100,000 files holds about a million.
constexpr std::size_t kMaxValues = 2'000'000;

// The UTF-8 byte-order mark: the parser would skip it silently, but it is text before the value.
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// Builds the document in one pass over the parser's events, so time grows with the text alone.
// The library's callback parser rescans the parent after each closed value, which turns a long
// array of objects quadratic. A key already present in its object is a repeat: the library
// would keep the last one silently.
class StrictDocumentBuilder : public nlohmann::json_sax<nlohmann::json> {
 public:
  nlohmann::json take_document() { return std::move(document_); }
  const std::string& failure() const { return failure_; }

  bool null() override { return add(nullptr); }
  bool boolean(bool value) override { return add(value); }
  bool number_integer(number_integer_t value) override { return add(value); }
  bool number_unsigned(number_unsigned_t value) override { return add(value); }
  bool number_float(number_float_t value, const string_t&) override { return add(value); }
  bool string(string_t& value) override { return add(std::move(value)); }
  bool binary(binary_t& value) override { return add(nlohmann::json::binary(std::move(value))); }

  bool start_object(std::size_t) override { return open(nlohmann::json::object()); }
  bool start_array(std::size_t) override { return open(nlohmann::json::array()); }
  bool end_object() override { return close(); }
  bool end_array() override { return close(); }

  bool key(string_t& name) override {
    if (open_.back()->contains(name)) return stop("duplicate field `" + excerpt(name) + "`");
    pending_key_ = std::move(name);
    return true;
  }

  // The library's text quotes the whole token it stopped at, which may be most of the input.
  bool parse_error(std::size_t, const std::string&,
                   const nlohmann::detail::exception& error) override {
    return stop(excerpt(error.what()));
  }

 private:
  // Places `value` where the parser stands and answers where it now lives.
  nlohmann::json* place(nlohmann::json&& value) {
    if (open_.empty()) {
      document_ = std::move(value);
      return &document_;
    }
    nlohmann::json& parent = *open_.back();
    if (parent.is_array()) {
      parent.push_back(std::move(value));
      return &parent.back();
    }
    nlohmann::json& slot = parent[pending_key_];
    slot = std::move(value);
    return &slot;
  }

  bool add(nlohmann::json&& value) {
    if (!count_value()) return false;
    place(std::move(value));
    return true;
  }

  bool open(nlohmann::json&& container) {
    if (open_.size() >= kMaxNesting) {
      return stop("JSON nested deeper than " + std::to_string(kMaxNesting) + " levels");
    }
    if (!count_value()) return false;
    open_.push_back(place(std::move(container)));
    return true;
  }

  bool count_value() {
    if (++values_ <= kMaxValues) return true;
    return stop("JSON holds more than " + std::to_string(kMaxValues) + " values");
  }

  bool close() {
    open_.pop_back();
    return true;
  }

  bool stop(std::string reason) {
    failure_ = std::move(reason);
    return false;
  }

  nlohmann::json document_;
  std::vector<nlohmann::json*> open_;  // the containers not yet closed, outermost first
  std::string pending_key_;
  std::size_t values_ = 0;
  std::string failure_;
};

}  // namespace

Result<nlohmann::json> parse_json_strict(std::string_view text) {
  if (text.starts_with(kByteOrderMark)) {
    return fail("byte-order mark before the JSON value at line 1, column 1");
  }
  // The library's lexer takes a NUL byte for the end of the input and would accept what follows.
  if (auto nul = text.find('\0'); nul != std::string_view::npos) {
    return fail("NUL byte at offset " + std::to_string(nul) + " of the JSON text");
  }
  StrictDocumentBuilder builder;
  if (!nlohmann::json::sax_parse(text.begin(), text.end(), &builder)) {
    return fail(builder.failure());
  }
  return builder.take_document();
}

}  // namespace launcher
