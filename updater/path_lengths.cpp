#include "updater/path_lengths.hpp"

#include <iterator>
#include <string>
#include <string_view>

#include "updater/leftovers.hpp"
#include "updater/system.hpp"
#include "updater/updater_files.hpp"

namespace updater {
namespace {

namespace fs = std::filesystem;
using launcher::fail;

// A folder the install writes below, with what its paths may hold.
struct Target {
  fs::path folder;
  std::string_view action;  // in the refusal: "install" or "unpack"
  PathLimits limits;
  std::size_t growth = 0;     // how much longer the folder's own path is in another run
  std::size_t successor = 0;  // what a file's name gets beside it while it is written
};

// The extraction folder's name holds its run's process id.
std::size_t process_id_growth(const fs::path& extraction_folder) {
  const auto owner = extraction_folder_owner(path_text(extraction_folder.filename()));
  return owner ? kMaxProcessIdDigits - std::to_string(*owner).size() : 0;
}

launcher::Result<void> check_below(const Target& target, const fs::path& relative, bool folder,
                                   std::string_view name) {
  auto too_long = [&](std::string_view what) {
    return fail("Update package contains a " + std::string(what) + " too long to " +
                std::string(target.action) + " in " + path_text(target.folder) + ": " +
                std::string(name));
  };
  const std::size_t successor = folder ? 0 : target.successor;
  for (auto part = relative.begin(); part != relative.end(); ++part) {
    const bool last = std::next(part) == relative.end();
    if (part->native().size() + (last ? successor : 0) > target.limits.name) {
      return too_long("name");
    }
  }
  const std::size_t whole = (target.folder / relative).native().size() + target.growth + successor;
  const std::size_t parent =
      (relative.has_parent_path() ? target.folder / relative.parent_path() : target.folder)
          .native()
          .size() +
      target.growth;
  if (whole > (folder ? target.limits.folder_path : target.limits.file_path) ||
      parent > target.limits.folder_path) {
    return too_long("path");
  }
  return {};
}

}  // namespace

launcher::Result<void> check_path_lengths(const fs::path& extraction_folder,
                                          const fs::path& install_folder,
                                          const std::vector<PackageEntry>& entries) {
  const Target install{install_folder, "install", path_limits(install_folder), 0,
                       kSuccessorSuffix.size() + kMaxProcessIdDigits};
  const Target extraction{extraction_folder, "unpack", path_limits(extraction_folder),
                          process_id_growth(extraction_folder)};
  for (const PackageEntry& entry : entries) {
    LAUNCHER_TRY(check_below(install, install_place(entry), entry.folder, entry.name));
    LAUNCHER_TRY(check_below(extraction, entry.relative, entry.folder, entry.name));
  }
  return {};
}

}  // namespace updater
