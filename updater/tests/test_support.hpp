// Helpers for the updater's tests: temporary folders, ZIP packages, running programs. The ZIP and
// program helpers (test_support.cpp) are for Linux only; the rest (test_files.cpp) serves the
// Windows tests too.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace updater::testing {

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

struct ZipItem {
  std::string name;     // a name ending in "/" is a folder entry
  std::string content;  // ignored for folders
  std::optional<std::uint32_t> unix_mode = std::nullopt;
  bool stored = false;  // stored instead of deflated
};
void write_zip(const std::filesystem::path& file, const std::vector<ZipItem>& items);

std::string read_file(const std::filesystem::path& file);
void write_file(const std::filesystem::path& file, const std::string& content);
// Lines without their line feed or carriage return and line feed.
std::vector<std::string> read_lines(const std::filesystem::path& file);

struct Finished {
  int exit_code = -1;
  std::string standard_error;
};
// Runs `program` with `args` and `TMPDIR` set to `temp_folder` and collects its standard error
// until every process sharing it (those the program started included) has ended. Each
// "NAME=value" of `variables` takes the place of the variable of that name.
Finished run_program(const std::filesystem::path& program, const std::vector<std::string>& args,
                     const std::filesystem::path& temp_folder,
                     const std::vector<std::string>& variables = {});
// Starts `program` as this process's child with `args` and `TMPDIR` set to `temp_folder`, its
// standard error discarded, and answers its process id; the caller reaps it.
int start_program(const std::filesystem::path& program, const std::vector<std::string>& args,
                  const std::filesystem::path& temp_folder);

// A folder or file mounted read-only over itself for the life of the object, where this process
// may mount (Linux only).
class ReadOnlyMount {
 public:
  explicit ReadOnlyMount(std::filesystem::path place);
  ~ReadOnlyMount();
  ReadOnlyMount(const ReadOnlyMount&) = delete;
  ReadOnlyMount& operator=(const ReadOnlyMount&) = delete;
  bool mounted() const { return mounted_; }

 private:
  std::filesystem::path place_;
  bool mounted_ = false;
};

// Polls `condition` until it holds or `limit` has passed; answers its last value. The limit is
// generous: on a loaded machine a program can take many seconds to start.
bool wait_until(const std::function<bool()>& condition,
                std::chrono::milliseconds limit = std::chrono::minutes(1));

// Lets a helper program that holds a file go (the stand-in's "--hold-until {file}", hold_file's
// second argument) by creating `release` once `condition` holds, on a thread of its own. At the
// latest it lets go when destroyed, so that a failed test leaves no helper waiting.
class LetGoWhen {
 public:
  LetGoWhen(std::filesystem::path release, std::function<bool()> condition);
  ~LetGoWhen();
  LetGoWhen(const LetGoWhen&) = delete;
  LetGoWhen& operator=(const LetGoWhen&) = delete;

 private:
  std::atomic<bool> ending_ = false;
  std::thread thread_;
};

}  // namespace updater::testing
