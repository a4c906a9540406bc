#include "updater/update_handover.hpp"

#include <system_error>

#include "game/checked_record.hpp"
#include "game/file_bytes.hpp"
#include "game/file_ops.hpp"
#include "updater/semver.hpp"
#include "updater/update_folder.hpp"

namespace launcher {
namespace {

namespace fs = std::filesystem;

// A version and a package name with the digest line fit well within this.
constexpr std::uintmax_t kMaxRecordBytes = 1024;

struct Handover {
  std::string version;
  std::string package;  // a file name in the update folder
};

// The record's body: the version and the package's file name, one a line.
std::optional<Handover> parse_handover(std::string_view body) {
  const std::size_t first = body.find('\n');
  if (first == std::string_view::npos || !body.ends_with('\n')) return std::nullopt;
  Handover handover{std::string(body.substr(0, first)),
                    std::string(body.substr(first + 1, body.size() - first - 2))};
  const fs::path package(handover.package);
  if (!parse_semantic_version(handover.version) || handover.package.empty() ||
      handover.package.find('\n') != std::string::npos || package.filename() != package ||
      package == "." || package == "..") {
    return std::nullopt;
  }
  return handover;
}

// The record at `record` when it is a whole one of a plain file (the checked-record reader
// refuses anything else, links included); nothing otherwise.
std::optional<Handover> read_handover(const fs::path& record) {
  auto read = read_checked_record(record, kMaxRecordBytes);
  if (!read || !read->damage.empty()) return std::nullopt;
  return parse_handover(read->body);
}

}  // namespace

Result<void> record_handover(const fs::path& package, std::string_view version) {
  const std::string body = std::string(version) + "\n" + package.filename().string() + "\n";
  return write_checked_record(package.parent_path() / kHandoverRecordName, body, real_file_ops());
}

std::optional<std::string> take_installed_version(const fs::path& update_folder) {
  const fs::path record = update_folder / kHandoverRecordName;
  const std::optional<Handover> handover = read_handover(record);
  // Only a whole record is known to be ours; anything else at its name stays and is ignored (the
  // next handover's rename puts a record in its place).
  if (!handover) return std::nullopt;
  std::error_code error;
  fs::remove(record, error);
  if (name_taken(update_folder / handover->package)) return std::nullopt;
  return handover->version;
}

void settle_handover_at_start(std::string_view identifier, std::string_view own_version) {
  const auto unchecked = update_folder_path(identifier);
  if (!unchecked || !name_taken(*unchecked / kHandoverRecordName)) return;
  // The folder exists; this checks that it and those above it are the user's own, no links.
  auto folder = private_update_folder(identifier);
  if (!folder) return;
  const fs::path record = *folder / kHandoverRecordName;
  const std::optional<Handover> handover = read_handover(record);
  std::error_code error;
  if (handover && handover->version == own_version) fs::remove(record, error);
}

}  // namespace launcher
