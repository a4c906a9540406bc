// The operating-system services the updater needs beyond std::filesystem. Single-threaded use.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "lib/result.hpp"
#include "platform/process_ids.hpp"

namespace updater {

using launcher::Result;

// The command line as text, the program's own path first.
std::vector<std::string> command_line(int argc, char** argv);

// A path as text for messages and the log, and back from such text.
std::string path_text(const std::filesystem::path& path);
std::filesystem::path path_from_text(const std::string& text);

using launcher::current_process_id;

// Creates a new folder in `parent` whose name begins with `name` and that only this user can
// enter; where the system allows it, the name gets a random ending so that no folder made
// beforehand (by anyone) is ever used. Fails with the system's text.
Result<std::filesystem::path> create_private_folder(const std::filesystem::path& parent,
                                                    std::string_view name);

// Which disk (file system) holds `folder`: the same number for two folders on one disk. Fails
// with the system's text.
Result<std::uint64_t> disk_of(const std::filesystem::path& folder);

using launcher::process_is_running;

// True when `path` itself, not what a link names, is of `type` (a folder or a plain file) and
// belongs to this user.
bool is_own(const std::filesystem::path& path, std::filesystem::file_type type);

// The unit in which the disk that holds `folder` hands out room: the file system's block size,
// or 4096 bytes where it cannot be read. Never 0.
std::uint64_t allocation_unit(const std::filesystem::path& folder);

// How many more files and folders this user may make on the disk that holds `folder`, or nothing
// where the disk does not count them (it reports no total) or cannot be asked.
std::optional<std::uint64_t> free_inodes(const std::filesystem::path& folder);

// The longest paths this program can use below `folder`, counted in the units of
// std::filesystem::path::native() (bytes on POSIX, UTF-16 units on Windows) without a terminating
// null: a whole path to a file, a whole path to a folder, and one name in either.
struct PathLimits {
  std::size_t file_path = 0;
  std::size_t folder_path = 0;
  std::size_t name = 0;
};
PathLimits path_limits(const std::filesystem::path& folder);

// Appends `line` and a line feed to `file` in one write, creating the file but never its folder.
// Errors are ignored: two updater processes may append at once and their lines must not mix.
void append_line(const std::filesystem::path& file, std::string_view line);

// The failure that the errno value `code` names, with its text and that code as the cause.
inline launcher::Error errno_failure(int code) {
  const std::error_code cause(code, std::generic_category());
  return launcher::fail(cause.message(), cause);
}

// Whether a failure with the system's code `cause` stays whatever time passes (a read-only file
// system; on Linux also a refused permission), so that retrying is of no use. What a running
// program's file answers is never such a failure.
bool waiting_cannot_cure(const std::error_code& cause);

// Fails with the system's text while `file` is the executable of a running program where the
// system would still let it be replaced (Linux); the updater's retries rely on this to wait for
// the launcher and an older updater to end. Windows itself refuses to replace such a file.
Result<void> check_replaceable(const std::filesystem::path& file);

// Readies `file`, when present, to be replaced by a rename. Fails with the system's text while it
// is the executable of a running program (see check_replaceable). POSIX renames over a file in
// one step, so it stays in place until then; Windows removes it here.
Result<void> prepare_replacement(const std::filesystem::path& file);

// Removes `file` as a file (a folder is never removed). Fails with the system's text, also while
// the file is the executable of a running program (see check_replaceable).
Result<void> remove_file(const std::filesystem::path& file);

// The update package, opened once for reading: every install attempt reads this same file,
// whatever is later put under its name. Opened without following a link, and only when neither
// the file nor its folder can have been written by another user: the package is then still the
// one whose digest the launcher checked.
class PackageFile {
 public:
  // Fails with the system's text or the reason the package was refused.
  static Result<PackageFile> open(const std::filesystem::path& file);
  PackageFile(PackageFile&& other) noexcept;
  PackageFile& operator=(PackageFile&&) = delete;
  PackageFile(const PackageFile&) = delete;
  PackageFile& operator=(const PackageFile&) = delete;
  ~PackageFile();

  // A new stream over the whole package, owned by the caller. Null (errno set) on failure.
  std::FILE* new_stream() const;

 private:
  explicit PackageFile(std::intptr_t handle) : handle_(handle) {}
  std::intptr_t handle_;
};

// A file created (or truncated) for writing; closed by close() or the destructor.
class OutputFile {
 public:
  static Result<OutputFile> create(const std::filesystem::path& file);
  // Creates `file` only when nothing (not even a link) is there yet.
  static Result<OutputFile> create_new(const std::filesystem::path& file);
  OutputFile(OutputFile&& other) noexcept;
  OutputFile& operator=(OutputFile&&) = delete;
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;
  ~OutputFile();

  Result<void> write(const char* data, std::size_t size);
  // Gives the file the access bits `unix_mode` (nothing on platforms without such bits).
  Result<void> set_mode(std::uint32_t unix_mode);
  // Returns once everything written is on the disk.
  Result<void> sync();
  Result<void> close();

 private:
  explicit OutputFile(std::intptr_t handle) : handle_(handle) {}
  std::intptr_t handle_;
};

}  // namespace updater
