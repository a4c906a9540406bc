// The one strict JSON record reader and writer of the launcher.
//
// Every record declares its fields once, in a specialisation of RecordSpec:
//
//   template <> struct RecordSpec<ApiUser> {
//     static constexpr std::string_view name = "RemoteAuthUser";
//     static constexpr auto fields = std::make_tuple(field("id", &ApiUser::id), ...);
//   };
//
// Reading follows the site-answer conventions: keys matched exactly, unknown keys
// skipped, a repeated key is an error, std::optional members are absent when missing
// or null, every other member is required, integers are range-checked, a text field may
// carry a bound on its length, a record may also come as an array of its values in field
// order, and the input must be exactly one JSON value. Failures name the record as
// "struct NAME" or, for the array form, "struct NAME with N elements"; they quote at most
// an excerpt of any text of the input.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <vector>

#include "lib/result.hpp"

namespace launcher {

template <class Record, class Member>
struct Field {
  std::string_view key;
  Member Record::*member;
  std::size_t max_bytes = std::numeric_limits<std::size_t>::max();  // of a text member
};

template <class Record, class Member>
constexpr Field<Record, Member> field(std::string_view key, Member Record::*member) {
  return {key, member};
}

// A text field that may hold at most `max_bytes` bytes: a longer text makes the record
// unreadable, with a reason that names the field.
template <class Record>
constexpr Field<Record, std::string> field(std::string_view key, std::string Record::*member,
                                           std::size_t max_bytes) {
  return {key, member, max_bytes};
}

template <class T>
struct RecordSpec;  // specialised by every record

namespace record_detail {

template <class T>
concept Record = requires {
  RecordSpec<T>::fields;
};

template <class T>
struct is_optional : std::false_type {};
template <class T>
struct is_optional<std::optional<T>> : std::true_type {};
template <class T>
struct is_vector : std::false_type {};
template <class T>
struct is_vector<std::vector<T>> : std::true_type {};
template <class T>
struct is_string_map : std::false_type {};
template <class T>
struct is_string_map<std::map<std::string, T>> : std::true_type {};

std::string describe(const nlohmann::json& value);
std::string at_key(std::string_view key, const std::string& reason);
std::string plural_elements(std::size_t count);

template <class T>
std::string expected_name() {
  if constexpr (Record<T>) {
    return "struct " + std::string(RecordSpec<T>::name);
  } else if constexpr (std::is_same_v<T, std::string>) {
    return "a string";
  } else if constexpr (std::is_same_v<T, bool>) {
    return "a boolean";
  } else if constexpr (std::is_integral_v<T>) {
    return (std::is_signed_v<T> ? "i" : "u") + std::to_string(sizeof(T) * 8);
  } else if constexpr (is_vector<T>::value) {
    return "a sequence";
  } else {
    return "a map";
  }
}

template <class T>
std::string type_error(const nlohmann::json& value) {
  return "invalid type: " + describe(value) + ", expected " + expected_name<T>();
}

template <class T>
std::optional<std::string> read_value(const nlohmann::json& value, T& out);

std::string too_long(std::size_t length, std::size_t max_bytes);

// Reads the value of field `f`, within the field's own bound.
template <class F, class Member>
std::optional<std::string> read_field(const F& f, const nlohmann::json& value, Member& out) {
  if constexpr (std::is_same_v<Member, std::string>) {
    if (value.is_string() && value.get_ref<const std::string&>().size() > f.max_bytes) {
      return at_key(f.key, too_long(value.get_ref<const std::string&>().size(), f.max_bytes));
    }
  }
  if (auto e = read_value(value, out)) return at_key(f.key, *e);
  return std::nullopt;
}

template <class R>
std::optional<std::string> read_record(const nlohmann::json& value, R& out) {
  constexpr auto& fields = RecordSpec<R>::fields;
  constexpr std::size_t count = std::tuple_size_v<std::decay_t<decltype(fields)>>;
  std::optional<std::string> error;
  if (value.is_array()) {
    if (value.size() < count) {
      return "invalid length " + std::to_string(value.size()) + ", expected struct " +
             std::string(RecordSpec<R>::name) + " with " + plural_elements(count);
    }
    std::size_t index = 0;
    std::apply(
        [&](const auto&... f) {
          ((error ? void() : [&] {
             error = read_field(f, value[index], out.*(f.member));
             ++index;
           }()),
           ...);
        },
        fields);
    if (!error && value.size() > count) {
      error = "trailing elements, expected struct " + std::string(RecordSpec<R>::name) + " with " +
              plural_elements(count);
    }
    return error;
  }
  if (!value.is_object()) return type_error<R>(value);
  std::apply(
      [&](const auto&... f) {
        ((error ? void() : [&] {
           using Member = std::decay_t<decltype(out.*(f.member))>;
           auto found = value.find(std::string(f.key));
           if (found == value.end()) {
             if constexpr (is_optional<Member>::value) {
               out.*(f.member) = std::nullopt;
             } else {
               error = "missing field `" + std::string(f.key) + "`";
             }
             return;
           }
           error = read_field(f, *found, out.*(f.member));
         }()),
         ...);
      },
      fields);
  return error;
}

template <class T>
std::optional<std::string> read_value(const nlohmann::json& value, T& out) {
  if constexpr (is_optional<T>::value) {
    if (value.is_null()) {
      out = std::nullopt;
      return std::nullopt;
    }
    typename T::value_type inner{};
    if (auto e = read_value(value, inner)) return e;
    out = std::move(inner);
    return std::nullopt;
  } else if constexpr (Record<T>) {
    return read_record(value, out);
  } else if constexpr (std::is_same_v<T, nlohmann::json>) {
    out = value;
    return std::nullopt;
  } else if constexpr (std::is_same_v<T, std::string>) {
    if (!value.is_string()) return type_error<T>(value);
    out = value.get<std::string>();
    return std::nullopt;
  } else if constexpr (std::is_same_v<T, bool>) {
    if (!value.is_boolean()) return type_error<T>(value);
    out = value.get<bool>();
    return std::nullopt;
  } else if constexpr (std::is_integral_v<T>) {
    if (value.is_number_unsigned()) {
      auto n = value.get<std::uint64_t>();
      if (n > static_cast<std::uint64_t>(std::numeric_limits<T>::max())) {
        return "invalid value: integer `" + std::to_string(n) + "`, expected " + expected_name<T>();
      }
      out = static_cast<T>(n);
      return std::nullopt;
    }
    if (value.is_number_integer()) {
      auto n = value.get<std::int64_t>();
      if constexpr (std::is_unsigned_v<T>) {
        // The parser keeps every non-negative number unsigned except "-0", which is zero.
        if (n == 0) {
          out = 0;
          return std::nullopt;
        }
        return "invalid value: integer `" + std::to_string(n) + "`, expected " + expected_name<T>();
      } else {
        if (n < std::numeric_limits<T>::min() || n > std::numeric_limits<T>::max()) {
          return "invalid value: integer `" + std::to_string(n) + "`, expected " +
                 expected_name<T>();
        }
        out = static_cast<T>(n);
        return std::nullopt;
      }
    }
    return type_error<T>(value);
  } else if constexpr (is_vector<T>::value) {
    if (!value.is_array()) return type_error<T>(value);
    T items;
    items.reserve(value.size());
    for (const auto& element : value) {
      typename T::value_type item{};
      if (auto e = read_value(element, item)) return e;
      items.push_back(std::move(item));
    }
    out = std::move(items);
    return std::nullopt;
  } else {
    static_assert(is_string_map<T>::value, "no reader for this member type");
    if (!value.is_object()) return type_error<T>(value);
    T items;
    for (const auto& [key, element] : value.items()) {
      typename T::mapped_type item{};
      if (auto e = read_value(element, item)) return e;
      items.emplace(key, std::move(item));
    }
    out = std::move(items);
    return std::nullopt;
  }
}

template <class T>
nlohmann::ordered_json write_value(const T& value) {
  if constexpr (is_optional<T>::value) {
    return value ? write_value(*value) : nlohmann::ordered_json(nullptr);
  } else if constexpr (Record<T>) {
    nlohmann::ordered_json object = nlohmann::ordered_json::object();
    std::apply(
        [&](const auto&... f) {
          ((object[std::string(f.key)] = write_value(value.*(f.member))), ...);
        },
        RecordSpec<T>::fields);
    return object;
  } else if constexpr (std::is_same_v<T, nlohmann::json>) {
    return nlohmann::ordered_json::parse(value.dump());
  } else if constexpr (is_vector<T>::value) {
    nlohmann::ordered_json array = nlohmann::ordered_json::array();
    for (const auto& item : value) array.push_back(write_value(item));
    return array;
  } else if constexpr (is_string_map<T>::value) {
    nlohmann::ordered_json object = nlohmann::ordered_json::object();
    for (const auto& [key, item] : value) object[key] = write_value(item);
    return object;
  } else {
    return nlohmann::ordered_json(value);
  }
}

}  // namespace record_detail

// Parses text strictly, in time linear in its length: exactly one JSON value with nothing but
// white space after it, no object with a repeated key, no NUL byte or byte-order mark, at most
// 128 levels of nesting and 2,000,000 values.
Result<nlohmann::json> parse_json_strict(std::string_view text);

// Reads a value of type T (a record, text, integer, list, ...) from parsed JSON.
template <class T>
Result<T> read_json_value(const nlohmann::json& value) {
  T out{};
  if (auto error = record_detail::read_value(value, out)) return fail(*error);
  return out;
}

// Reads a value of type T from JSON text under every convention above.
template <class T>
Result<T> read_json(std::string_view text) {
  auto parsed = parse_json_strict(text);
  if (!parsed) return std::move(parsed).take_error();
  return read_json_value<T>(*parsed);
}

// The JSON form of a value: records as objects with their keys in field order,
// absent optionals as null.
template <class T>
nlohmann::ordered_json to_json_value(const T& value) {
  return record_detail::write_value(value);
}

}  // namespace launcher
