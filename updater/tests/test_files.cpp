// The helpers of test_support.hpp that need nothing but the standard library, shared with the
// Windows tests.
#include <fstream>
#include <random>
#include <sstream>
#include <thread>

#include "test_support.hpp"

namespace updater::testing {

namespace fs = std::filesystem;

TempFolder::TempFolder()
    : path_(fs::temp_directory_path() / ("updater-test-" + std::to_string(std::random_device{}()) +
                                         "-" + std::to_string(std::random_device{}()))) {
  fs::create_directories(path_);
}

TempFolder::~TempFolder() {
  // With an error code the removal does not throw on a file system error, which would end the
  // program from a destructor.
  std::error_code ignored;
  fs::remove_all(path_, ignored);
}

// A file that cannot be opened reads as an empty string, the same as an empty file.
std::string read_file(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream content;
  content << in.rdbuf();
  return content.str();
}

void write_file(const fs::path& file, const std::string& content) {
  fs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << content;
}

// A missing file gives no lines, so a test can poll a log that is yet to be created.
std::vector<std::string> read_lines(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) {
    if (line.ends_with('\r')) line.pop_back();  // a Windows program's text-mode line end
    lines.push_back(line);
  }
  return lines;
}

bool wait_until(const std::function<bool()>& condition, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!condition()) {
    // One last look, as the condition may have come true since the check above.
    if (std::chrono::steady_clock::now() > deadline) return condition();
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
  return true;
}

// `ending_` is declared before `thread_`, so it is set before the thread can read it. The release
// file is written even when the wait runs out its minute.
LetGoWhen::LetGoWhen(fs::path release, std::function<bool()> condition)
    : thread_([this, release = std::move(release), condition = std::move(condition)] {
        wait_until([&] { return ending_ || condition(); });
        write_file(release, "");
      }) {}

LetGoWhen::~LetGoWhen() {
  // Set before the join, which would otherwise last until the condition holds or the minute is
  // over.
  ending_ = true;
  thread_.join();
}

}  // namespace updater::testing
