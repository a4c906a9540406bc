/*
 * Turns version text into numbers and identifier lists, and ranks two versions by them. Parsing
 * cuts the text into core, pre-release and build before it checks any of them, then checks them in
 * that order and stops at the first error. Comparing goes through the same fields in the same
 * order and stops at the first difference; one list comparison serves both pre-release and build.
 * The newer-version check parses the remote text before the local one, so when both are invalid
 * the remote one is reported.
 */
#include "updater/semver.hpp"

#include <algorithm>
#include <charconv>

#include "lib/text_excerpt.hpp"

namespace launcher {
namespace {

bool is_digits(std::string_view text) {
  return !text.empty() &&
         std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool is_identifier_char(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
}

// Gives at least one part and keeps empty ones: "1..2" yields "1", "" and "2", which lets the
// callers refuse the gap. The parts are views into `text` and must not outlive it.
std::vector<std::string_view> split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (true) {
    auto end = text.find(separator, start);
    // With no separator left, `end` is npos and the count is still huge after the subtraction;
    // substr cuts it to the rest of the text.
    parts.push_back(text.substr(start, end - start));
    if (end == std::string_view::npos) return parts;
    start = end + 1;
  }
}

Result<std::uint64_t> parse_number(std::string_view text, std::string_view component) {
  if (text.empty()) return fail("empty string, expected a " + std::string(component) + " number");
  if (!is_digits(text)) {
    return fail("unexpected character in " + std::string(component) + " number '" + excerpt(text) +
                "'");
  }
  if (text.size() > 1 && text.front() == '0') {
    return fail("invalid leading zero in " + std::string(component) + " version number");
  }
  std::uint64_t value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The text is known to be all digits, so what remains to fail is the range: 18446744073709551616
  // is one too many.
  if (error != std::errc() || end != text.data() + text.size()) {
    return fail("value of " + std::string(component) + " version number exceeds u64::MAX");
  }
  return value;
}

Result<std::vector<std::string>> parse_identifiers(std::string_view text, bool pre_release) {
  const std::string kind = pre_release ? "pre-release" : "build metadata";
  std::vector<std::string> identifiers;
  for (auto identifier : split(text, '.')) {
    if (identifier.empty()) return fail("empty identifier segment in " + kind);
    if (!std::all_of(identifier.begin(), identifier.end(), is_identifier_char)) {
      return fail("unexpected character in " + kind + " identifier '" + excerpt(identifier) + "'");
    }
    // Only all-digit identifiers are held to this: "0" and "0a" pass, "01" does not, and build
    // metadata may have "001".
    if (pre_release && is_digits(identifier) && identifier.size() > 1 &&
        identifier.front() == '0') {
      return fail("invalid leading zero in pre-release identifier '" + excerpt(identifier) + "'");
    }
    identifiers.emplace_back(identifier);
  }
  return identifiers;
}

// Numeric identifiers by value; in build metadata, more leading zeros rank higher at equal value.
int compare_numeric(std::string_view a, std::string_view b) {
  // Comparing stripped text instead of converted numbers lets identifiers of any length be ranked
  // without overflow. Zero strips to nothing and so ranks below every other value.
  auto strip = [](std::string_view s) {
    auto first = s.find_first_not_of('0');
    return first == std::string_view::npos ? std::string_view() : s.substr(first);
  };
  auto a_digits = strip(a), b_digits = strip(b);
  if (a_digits.size() != b_digits.size()) return a_digits.size() < b_digits.size() ? -1 : 1;
  // At equal length, text order is numeric order.
  if (int c = a_digits.compare(b_digits); c != 0) return c < 0 ? -1 : 1;
  if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
  return 0;
}

int compare_identifier_lists(const std::vector<std::string>& a, const std::vector<std::string>& b) {
  for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) {
    bool a_numeric = is_digits(a[i]), b_numeric = is_digits(b[i]);
    int c = 0;
    if (a_numeric && b_numeric) {
      c = compare_numeric(a[i], b[i]);
    } else if (a_numeric != b_numeric) {
      // A numeric identifier ranks below one with a letter or hyphen, so "99" comes before
      // "alpha".
      c = a_numeric ? -1 : 1;
    } else {
      c = a[i].compare(b[i]) < 0 ? -1 : (a[i] == b[i] ? 0 : 1);
    }
    if (c != 0) return c;
  }
  // All shared positions are equal here, so the longer list wins: "alpha" ranks below "alpha.1".
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

}  // namespace

Result<SemanticVersion> parse_semantic_version(std::string_view text) {
  if (text.empty()) return fail("empty string, expected a semver version");
  SemanticVersion version;
  auto core = text;
  std::string_view build, pre_release;
  // The flags tell an absent part from an empty one: "1.0.0-" must reach parse_identifiers and
  // fail there, not pass as a plain release.
  bool has_build = false, has_pre_release = false;
  // The '+' has to be cut first, because build metadata may contain hyphens: in "1.0.0+a-b" the
  // hyphen starts no pre-release.
  if (auto plus = core.find('+'); plus != std::string_view::npos) {
    build = core.substr(plus + 1);
    core = core.substr(0, plus);
    has_build = true;
  }
  // Only the first hyphen separates; "1.0.0-x-y" has the pre-release "x-y".
  if (auto dash = core.find('-'); dash != std::string_view::npos) {
    pre_release = core.substr(dash + 1);
    core = core.substr(0, dash);
    has_pre_release = true;
  }
  auto numbers = split(core, '.');
  if (numbers.size() != 3) {
    return fail("expected exactly three dot-separated numbers MAJOR.MINOR.PATCH, found " +
                std::to_string(numbers.size()));
  }
  static constexpr std::string_view kNames[] = {"major", "minor", "patch"};
  std::uint64_t* fields[] = {&version.major, &version.minor, &version.patch};
  for (std::size_t i = 0; i < 3; ++i) {
    auto number = parse_number(numbers[i], kNames[i]);
    if (!number) return std::move(number).take_error();
    *fields[i] = *number;
  }
  if (has_pre_release) {
    auto identifiers = parse_identifiers(pre_release, true);
    if (!identifiers) return std::move(identifiers).take_error();
    version.pre_release = std::move(*identifiers);
  }
  if (has_build) {
    auto identifiers = parse_identifiers(build, false);
    if (!identifiers) return std::move(identifiers).take_error();
    version.build = std::move(*identifiers);
  }
  return version;
}

int compare_versions(const SemanticVersion& a, const SemanticVersion& b) {
  for (auto [x, y] : {std::pair{a.major, b.major}, {a.minor, b.minor}, {a.patch, b.patch}}) {
    if (x != y) return x < y ? -1 : 1;
  }
  // A release ranks above its own pre-releases: 1.0.0 is above 1.0.0-rc.1.
  if (a.pre_release.empty() != b.pre_release.empty()) return a.pre_release.empty() ? 1 : -1;
  if (int c = compare_identifier_lists(a.pre_release, b.pre_release); c != 0) return c;
  // Here the rule turns round: having build metadata ranks higher, so 1.0.0+1 is above 1.0.0.
  if (a.build.empty() != b.build.empty()) return a.build.empty() ? -1 : 1;
  return compare_identifier_lists(a.build, b.build);
}

Result<bool> is_version_newer(std::string_view remote, std::string_view local) {
  auto remote_version = parse_semantic_version(remote);
  if (!remote_version) {
    return fail("Invalid remote version '" + excerpt(remote) + "': " + remote_version.error());
  }
  auto local_version = parse_semantic_version(local);
  if (!local_version) {
    return fail("Invalid local version '" + excerpt(local) + "': " + local_version.error());
  }
  // Build metadata counts here too, so "1.0.0+2" is newer than "1.0.0+1"; equal versions answer
  // false.
  return compare_versions(*remote_version, *local_version) > 0;
}

}  // namespace launcher
