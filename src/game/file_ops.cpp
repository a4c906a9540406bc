#include "game/file_ops.hpp"

namespace launcher {
namespace {

namespace fs = std::filesystem;

class RealFileOps final : public FileOps {
 public:
  std::error_code rename(const fs::path& from, const fs::path& to) override {
    std::error_code error;
    fs::rename(from, to, error);
    return error;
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
