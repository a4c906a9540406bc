#include "game/staged_file_write.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <system_error>

#include "game/file_stream.hpp"

namespace launcher {
namespace {

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};

// The content in one write; the text of the first failing call, or nothing.
std::optional<std::string> write_whole_file(const std::filesystem::path& path,
                                            std::string_view content) {
  std::unique_ptr<std::FILE, FileCloser> file(open_file_stream(path, "wb"));
  if (!file) return std::strerror(errno);
  std::setvbuf(file.get(), nullptr, _IONBF, 0);
  if (std::fwrite(content.data(), 1, content.size(), file.get()) != content.size()) {
    return std::strerror(errno);
  }
  if (std::fclose(file.release()) != 0) return std::strerror(errno);
  return std::nullopt;
}

}  // namespace

Result<void> write_staged_file(const std::filesystem::path& stage_dir, const std::string& file_key,
                               std::string_view content) {
  const std::filesystem::path temp = stage_dir / (file_key + ".tmp");
  if (auto error = write_whole_file(temp, content)) {
    return fail("Failed to write staged patch file " + temp.string() + ": " + *error);
  }
  const std::filesystem::path final_path = stage_dir / file_key;
  std::error_code error;
  std::filesystem::rename(temp, final_path, error);
  if (error) {
    return fail("Failed to finalize staged patch file " + final_path.string() + ": " +
                error.message());
  }
  return {};
}

}  // namespace launcher
