#include "loop_image.hpp"

#include <chrono>
#include <system_error>

#include "child_run.hpp"

namespace crash_safety {
namespace {

namespace fs = std::filesystem;
using launcher::fail;
using launcher::Result;

// Far more than a mount of a few megabytes takes on a loaded machine.
constexpr std::chrono::seconds kToolLimit{300};
constexpr std::uintmax_t kImageBytes = 24 << 20;

std::string quoted(const fs::path& path) { return "'" + path.string() + "'"; }

// Runs a shell command line, its error output joined to its output; fails with its last line.
Result<void> run_tool(const std::string& command_line) {
  const auto outcome =
      run_child("/bin/sh", {"-c", "PATH=\"$PATH:/usr/sbin:/sbin\"; " + command_line + " 2>&1"}, {},
                KillPoint{0, kToolLimit});
  if (!outcome) return fail("`" + command_line + "` could not be started");
  if (outcome->killed) return fail("`" + command_line + "` did not end within its limit");
  if (outcome->exit_code != 0) {
    return fail("`" + command_line + "` exited with " + std::to_string(outcome->exit_code) + ": " +
                outcome->last_line);
  }
  return {};
}

}  // namespace

Result<void> make_ext4_image(const fs::path& image) {
  std::error_code error;
  fs::remove(image, error);
  // Inode tables and journal written now, so no kernel thread writes them while a copy is taken.
  return run_tool("truncate -s " + std::to_string(kImageBytes) + " " + quoted(image) +
                  " && mkfs.ext4 -q -F -E lazy_itable_init=0,lazy_journal_init=0 " + quoted(image));
}

Result<void> copy_image(const fs::path& image, const fs::path& copy) {
  std::error_code error;
  fs::copy_file(image, copy, fs::copy_options::overwrite_existing, error);
  if (error) return fail("copying " + image.string() + ": " + error.message());
  return {};
}

Result<LoopMount> LoopMount::mount(const fs::path& image, const fs::path& folder) {
  std::error_code error;
  fs::create_directories(folder, error);
  LAUNCHER_TRY(run_tool("mount -t ext4 -o loop,commit=3600,noauto_da_alloc " + quoted(image) + " " +
                        quoted(folder)));
  return LoopMount(folder);
}

Result<void> LoopMount::unmount() {
  if (!folder_) return {};
  const fs::path folder = *std::exchange(folder_, std::nullopt);
  return run_tool("umount " + quoted(folder));
}

}  // namespace crash_safety
