// Helpers for the Windows tests: temporary folders, files, the helper programs, waiting.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace windows_testing {

// A fresh folder under the system's temporary folder, removed with everything in it.
class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// Paths to and from UTF-8 text, as the launcher's code hands them over.
std::string utf8(const std::filesystem::path& path);
std::filesystem::path utf8_path(const std::string& text);

std::string read_file(const std::filesystem::path& file);
void write_file(const std::filesystem::path& file, const std::string& content);
// Lines without their line feed or carriage return and line feed.
std::vector<std::string> read_lines(const std::filesystem::path& file);

// A helper program built beside the running test ("print_args.exe", "hold_file.exe",
// "stand_in.exe").
std::filesystem::path helper_program(const std::string& name);

// Polls `condition` until it holds or `limit` has passed; answers its last value.
bool wait_until(const std::function<bool()>& condition,
                std::chrono::milliseconds limit = std::chrono::seconds(15));

}  // namespace windows_testing
