#include "models/record.hpp"

#include <set>

namespace launcher {
namespace record_detail {

std::string describe(const nlohmann::json& value) {
  switch (value.type()) {
    case nlohmann::json::value_t::null:
      return "null";
    case nlohmann::json::value_t::boolean:
      return "boolean `" + value.dump() + "`";
    case nlohmann::json::value_t::string:
      return "string " + value.dump();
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

std::string plural_elements(std::size_t count) {
  return std::to_string(count) + (count == 1 ? " element" : " elements");
}

}  // namespace record_detail

namespace {

// nlohmann keeps the last of repeated keys silently; the callback sees every key and
// reports a repeat by throwing, which ends the parse.
struct DuplicateKey {
  std::string key;
};

// No record nests deeply; a bound keeps "[[[[..." from costing memory by the level.
constexpr int kMaxNesting = 128;

struct TooDeep {};

// The UTF-8 byte-order mark: the parser would skip it silently, but it is text before the value.
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

}  // namespace

Result<nlohmann::json> parse_json_strict(std::string_view text) {
  if (text.starts_with(kByteOrderMark)) {
    return fail("byte-order mark before the JSON value at line 1, column 1");
  }
  std::vector<std::set<std::string>> open_objects;
  auto watch_keys = [&](int depth, nlohmann::json::parse_event_t event, nlohmann::json& parsed) {
    switch (event) {
      case nlohmann::json::parse_event_t::array_start:
        if (depth >= kMaxNesting) throw TooDeep{};
        break;
      case nlohmann::json::parse_event_t::object_start:
        if (depth >= kMaxNesting) throw TooDeep{};
        open_objects.emplace_back();
        break;
      case nlohmann::json::parse_event_t::object_end:
        open_objects.pop_back();
        break;
      case nlohmann::json::parse_event_t::key:
        if (!open_objects.back().insert(parsed.get<std::string>()).second) {
          throw DuplicateKey{parsed.get<std::string>()};
        }
        break;
      default:
        break;
    }
    return true;
  };
  try {
    return nlohmann::json::parse(text.begin(), text.end(), watch_keys);
  } catch (const TooDeep&) {
    return fail("JSON nested deeper than " + std::to_string(kMaxNesting) + " levels");
  } catch (const DuplicateKey& duplicate) {
    return fail("duplicate field `" + duplicate.key + "`");
  } catch (const nlohmann::json::exception& error) {
    return fail(error.what());
  }
}

}  // namespace launcher
