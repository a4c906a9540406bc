#include "game/file_ops.hpp"

#ifdef _WIN32
#include <windows.h>
#endif

namespace launcher {
namespace {

namespace fs = std::filesystem;

class RealFileOps final : public FileOps {
 public:
  std::error_code rename(const fs::path& from, const fs::path& to) override {
#ifdef _WIN32
    // Write-through: the new name is on the disk when the call returns, as Windows has no
    // flush of a folder's entries.
    if (!MoveFileExW(from.c_str(), to.c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
      return {static_cast<int>(GetLastError()), std::system_category()};
    }
    return {};
#else
    std::error_code error;
    fs::rename(from, to, error);
    return error;
#endif
  }
  std::error_code remove(const fs::path& path) override {
    std::error_code error;
    fs::remove(path, error);
    return error;
  }
  std::error_code copy_file(const fs::path& from, const fs::path& to) override {
    std::error_code error;
    fs::copy_file(from, to, fs::copy_options::overwrite_existing, error);
    return error;
  }
  std::error_code create_hard_link(const fs::path& target, const fs::path& link) override {
    std::error_code error;
    fs::create_hard_link(target, link, error);
    return error;
  }
};

}  // namespace

FileOps& real_file_ops() {
  static RealFileOps ops;
  return ops;
}

}  // namespace launcher
