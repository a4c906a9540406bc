#include "windows_test_support.hpp"

#include <windows.h>

#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "platform/executable_path.hpp"
#include "platform/wide_text_win32.hpp"

namespace windows_testing {

namespace fs = std::filesystem;

TempFolder::TempFolder()
    : path_(fs::temp_directory_path() / ("windows-test-" + std::to_string(GetCurrentProcessId()) +
                                         "-" + std::to_string(std::random_device{}()))) {
  fs::create_directories(path_);
}

TempFolder::~TempFolder() {
  std::error_code ignored;
  fs::remove_all(path_, ignored);
}

std::string utf8(const fs::path& path) { return launcher::narrow_to_utf8(path.wstring()); }

fs::path utf8_path(const std::string& text) { return launcher::widen_utf8(text); }

std::string read_file(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

void write_file(const fs::path& file, const std::string& content) {
  fs::create_directories(file.parent_path());
  std::ofstream out(file, std::ios::binary);
  out << content;
  if (!out) throw std::runtime_error("cannot write " + file.string());
}

std::vector<std::string> read_lines(const fs::path& file) {
  std::istringstream text(read_file(file));
  std::vector<std::string> lines;
  for (std::string line; std::getline(text, line);) {
    if (line.ends_with('\r')) line.pop_back();  // the helpers write text-mode files
    lines.push_back(line);
  }
  return lines;
}

fs::path helper_program(const std::string& name) {
  auto self = launcher::current_executable_path();
  if (!self) throw std::runtime_error(self.error());
  return self->parent_path() / name;
}

bool wait_until(const std::function<bool()>& condition, std::chrono::milliseconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end) {
    if (condition()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return condition();
}

}  // namespace windows_testing
