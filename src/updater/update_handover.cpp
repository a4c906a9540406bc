#include "updater/update_handover.hpp"

#include <system_error>

#include "game/checked_record.hpp"
#include "game/file_ops.hpp"
#include "updater/semver.hpp"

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

}  // namespace

Result<void> record_handover(const fs::path& package, std::string_view version) {
  const std::string body = std::string(version) + "\n" + package.filename().string() + "\n";
  return write_checked_record(package.parent_path() / kHandoverRecordName, body, real_file_ops());
}

std::optional<std::string> take_installed_version(const fs::path& update_folder) {
  const fs::path record = update_folder / kHandoverRecordName;
  std::error_code error;
  const fs::file_type type = fs::symlink_status(record, error).type();
  if (type == fs::file_type::not_found) return std::nullopt;
  std::optional<Handover> handover;
  if (type == fs::file_type::regular) {
    auto read = read_checked_record(record, kMaxRecordBytes);
    if (read && read->damage.empty()) handover = parse_handover(read->body);
  }
  fs::remove(record, error);  // a link goes itself, never what it names
  if (!handover || fs::exists(fs::symlink_status(update_folder / handover->package, error))) {
    return std::nullopt;
  }
  return handover->version;
}

}  // namespace launcher
