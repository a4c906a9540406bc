#include "updater/update_package.hpp"

#include <algorithm>
#include <chrono>
#include <system_error>

#include "platform/executable_path.hpp"

namespace launcher {

namespace {

namespace fs = std::filesystem;

std::string_view trim_white_space(std::string_view text) {
  constexpr std::string_view kWhiteSpace = " \t\n\v\f\r";
  const auto first = text.find_first_not_of(kWhiteSpace);
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(kWhiteSpace) - first + 1);
}

}  // namespace

Result<fs::path> temp_update_path(std::string_view version) {
  std::error_code error;
  fs::path temp = fs::temp_directory_path(error);
  if (error) return fail(error.message());
  const fs::path folder = temp / "launcher-updates";
  fs::create_directories(folder, error);
  if (error) return fail(error.message());
  const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
  if (since_epoch.count() < 0) return fail("system clock reads before 1970-01-01 00:00:00 UTC");
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(since_epoch).count();
  return folder / (std::string(version) + "-" + std::to_string(seconds) + "-portable-update.zip");
}

fs::path updater_binary_path(const fs::path& executable) {
  return executable.parent_path() / kUpdaterExecutableName;
}

std::string cache_busted_update_url(std::string_view url, std::string_view sha256) {
  const char* separator = url.find('?') == std::string_view::npos ? "?" : "&";
  return std::string(url) + separator + "ver=" + std::string(trim_white_space(sha256));
}

std::string normalized_digest(std::string_view sha256) {
  std::string digest(trim_white_space(sha256));
  std::transform(digest.begin(), digest.end(), digest.begin(), [](char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  });
  return digest;
}

}  // namespace launcher
