#include "updater/update_handover.hpp"

#include <system_error>
#include <utility>
#include <vector>

#include "game/checked_record.hpp"
#include "game/file_bytes.hpp"
#include "game/file_ops.hpp"
#include "lib/text_excerpt.hpp"
#include "updater/semver.hpp"
#include "updater/update_folder.hpp"

namespace launcher {
namespace {

namespace fs = std::filesystem;

// A version and a package name with the digest line fit well within this.
constexpr std::uintmax_t kMaxRecordBytes = 1024;
// The failure record adds the reason, a few bytes more when its end was cut.
constexpr std::uintmax_t kMaxFailureRecordBytes = kMaxRecordBytes + kFailureReasonBytes + 8;

struct Handover {
  std::string version;
  std::string package;  // a file name in the update folder
};

// A body's lines, each ended by a line feed; nothing when it does not end with one.
std::optional<std::vector<std::string_view>> body_lines(std::string_view body) {
  if (!body.ends_with('\n')) return std::nullopt;
  std::vector<std::string_view> lines;
  for (std::size_t start = 0, end = 0; start < body.size(); start = end + 1) {
    end = body.find('\n', start);
    lines.push_back(body.substr(start, end - start));
  }
  return lines;
}

// The first two lines of both records: the version and the package's file name.
std::optional<Handover> parse_handover_lines(std::string_view version, std::string_view name) {
  const fs::path package(name);
  if (!parse_semantic_version(version) || name.empty() || package.filename() != package ||
      package == "." || package == "..") {
    return std::nullopt;
  }
  return Handover{std::string(version), std::string(name)};
}

std::optional<Handover> parse_handover(std::string_view body) {
  const auto lines = body_lines(body);
  if (!lines || lines->size() != 2) return std::nullopt;
  return parse_handover_lines((*lines)[0], (*lines)[1]);
}

std::optional<UpdateFailure> parse_failure(std::string_view body) {
  const auto lines = body_lines(body);
  if (!lines || lines->size() != 3 || (*lines)[2].empty()) return std::nullopt;
  const auto handover = parse_handover_lines((*lines)[0], (*lines)[1]);
  if (!handover) return std::nullopt;
  return UpdateFailure{handover->version, handover->package, std::string((*lines)[2])};
}

// The record at `record` when it is a whole one of a plain file (the checked-record reader
// refuses anything else, links included) that `parse` reads; nothing otherwise.
template <class Parse>
auto read_record(const fs::path& record, std::uintmax_t max_bytes, Parse parse)
    -> decltype(parse(std::string_view())) {
  auto read = read_checked_record(record, max_bytes);
  if (!read || !read->damage.empty()) return std::nullopt;
  return parse(read->body);
}

std::optional<Handover> read_handover(const fs::path& record) {
  return read_record(record, kMaxRecordBytes, parse_handover);
}

// A failure record that fails its check tells no reason, and nothing but the next failed install
// would ever replace it: it goes, as the launcher's other damaged records go.
std::optional<UpdateFailure> read_failure(const fs::path& record) {
  auto read = read_trusted_record<UpdateFailure>(record, kMaxFailureRecordBytes, "a failure record",
                                                 parse_failure);
  if (!read) return std::nullopt;  // none there, or unreadable: left as it is
  if (!read->record) remove_own_file_or_link(record);
  return std::move(read->record);
}

// The update folder of application `identifier` when `record` is in it; creates nothing.
std::optional<fs::path> update_folder_holding(std::string_view identifier,
                                              std::string_view record) {
  const auto unchecked = update_folder_path(identifier);
  if (!unchecked || !name_taken(*unchecked / record)) return std::nullopt;
  // The folder exists; this checks that it and those above it are the user's own, no links.
  auto folder = private_update_folder(identifier);
  if (!folder) return std::nullopt;
  return *folder;
}

// A package a handover that is over named, as a plain file only: never what a link names.
void remove_package(const fs::path& package) {
  std::error_code error;
  if (fs::symlink_status(package, error).type() == fs::file_type::regular) {
    fs::remove(package, error);
  }
}

// The reason as one line of the player's message.
std::string one_line(std::string_view reason) {
  std::string line(reason);
  for (char& c : line) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7f) c = ' ';
  }
  return excerpt(line, kFailureReasonBytes);
}

}  // namespace

Result<void> record_handover(const fs::path& package, std::string_view version) {
  const std::string body = std::string(version) + "\n" + package.filename().string() + "\n";
  return write_checked_record(package.parent_path() / kHandoverRecordName, body, real_file_ops());
}

Result<bool> record_update_failure(const fs::path& package, std::string_view reason) {
  const fs::path folder = package.parent_path();
  const std::optional<Handover> handover = read_handover(folder / kHandoverRecordName);
  if (!handover || handover->package != package.filename().string()) return false;
  const std::string body =
      handover->version + "\n" + handover->package + "\n" + one_line(reason) + "\n";
  LAUNCHER_TRY(write_checked_record(folder / kFailureRecordName, body, real_file_ops()));
  return true;
}

std::optional<UpdateFailure> take_update_failure(const fs::path& update_folder) {
  const fs::path record = update_folder / kFailureRecordName;
  auto failure = read_failure(record);
  std::error_code error;
  if (failure) fs::remove(record, error);
  return failure;
}

std::optional<UpdateFailure> take_update_failure_of(std::string_view identifier) {
  const auto folder = update_folder_holding(identifier, kFailureRecordName);
  if (!folder) return std::nullopt;
  auto failure = take_update_failure(*folder);
  if (!failure) return std::nullopt;
  const fs::path record = *folder / kHandoverRecordName;
  const std::optional<Handover> handover = read_handover(record);
  std::error_code error;
  if (handover && handover->package == failure->package) fs::remove(record, error);
  remove_package(*folder / failure->package);
  return failure;
}

std::optional<EndedHandover> take_ended_handover(const fs::path& update_folder) {
  const fs::path record = update_folder / kHandoverRecordName;
  const std::optional<Handover> handover = read_handover(record);
  // Only a whole record is known to be ours; anything else at its name stays and is ignored (the
  // next handover's rename puts a record in its place).
  if (!handover) return std::nullopt;
  std::error_code error;
  fs::remove(record, error);
  const fs::path package = update_folder / handover->package;
  const bool installed = !name_taken(package);
  if (!installed) remove_package(package);
  return EndedHandover{handover->version, installed};
}

void settle_handover_at_start(std::string_view identifier, std::string_view own_version) {
  std::error_code error;
  if (const auto folder = update_folder_holding(identifier, kHandoverRecordName)) {
    const fs::path record = *folder / kHandoverRecordName;
    const std::optional<Handover> handover = read_handover(record);
    if (handover && handover->version == own_version) fs::remove(record, error);
  }
  if (const auto folder = update_folder_holding(identifier, kFailureRecordName)) {
    const fs::path record = *folder / kFailureRecordName;
    const std::optional<UpdateFailure> failure = read_failure(record);
    if (!failure) return;
    const auto newer = is_version_newer(failure->version, own_version);
    if (newer && !*newer) fs::remove(record, error);
  }
}

}  // namespace launcher
