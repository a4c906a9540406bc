/*
 * Writes ZIP packages through libzip, makes a place read-only by mounting it over itself, and runs
 * child processes. Both ways of running a program go through `spawn`, which prepares arguments and
 * environment before the fork. `run_program` then reads the child's standard error to its end
 * before it reaps the child, while `start_program` returns without waiting and leaves the reaping
 * to its caller. A failed mount does not throw but shows in `mounted()`.
 */
#include "test_support.hpp"

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <stdexcept>
#include <string_view>
#include <utility>

namespace updater::testing {

namespace fs = std::filesystem;

void write_zip(const fs::path& file, const std::vector<ZipItem>& items) {
  int error = 0;
  zip_t* archive = zip_open(file.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  if (archive == nullptr) throw std::runtime_error("cannot create " + file.string());
  for (const ZipItem& item : items) {
    zip_int64_t index = 0;
    if (item.name.ends_with('/')) {
      index = zip_dir_add(archive, item.name.c_str(), ZIP_FL_ENC_UTF_8);
    } else {
      // libzip does not copy the buffer and reads it only in `zip_close`, so `items` must stay
      // unchanged until then.
      zip_source_t* source =
          zip_source_buffer(archive, item.content.data(), item.content.size(), 0);
      index = zip_file_add(archive, item.name.c_str(), source, ZIP_FL_ENC_UTF_8);
      if (index >= 0 && item.stored) zip_set_file_compression(archive, index, ZIP_CM_STORE, 0);
    }
    if (index < 0) throw std::runtime_error(zip_strerror(archive));
    if (item.unix_mode) {
      // The Unix mode sits in the upper 16 bits of the attributes: 0755 is 0x1ed and becomes
      // 0x1ed0000.
      zip_file_set_external_attributes(archive, index, 0, ZIP_OPSYS_UNIX, *item.unix_mode << 16);
    }
  }
  if (zip_close(archive) != 0) throw std::runtime_error(zip_strerror(archive));
}

ReadOnlyMount::ReadOnlyMount(fs::path place) : place_(std::move(place)) {
  // Linux ignores a read-only flag on the call that makes a bind mount, so a second call remounts
  // it read-only.
  mounted_ = ::mount(place_.c_str(), place_.c_str(), nullptr, MS_BIND, nullptr) == 0;
  if (mounted_ &&
      ::mount(nullptr, place_.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0) {
    ::umount2(place_.c_str(), MNT_DETACH);
    mounted_ = false;
  }
}

ReadOnlyMount::~ReadOnlyMount() {
  if (mounted_) ::umount2(place_.c_str(), MNT_DETACH);
}

namespace {

// Forks and runs `program` with its standard error going to `error_fd`, `variables` ("NAME=value")
// in place of the variables of those names. Everything the child needs is made before the fork: a
// test's other threads (LetGoWhen) may hold the allocator's lock at that moment, and a child that
// allocated would then wait for it for ever.
pid_t spawn(const fs::path& program, const std::vector<std::string>& args,
            const fs::path& temp_folder, int error_fd, std::vector<std::string> variables = {}) {
  variables.push_back("TMPDIR=" + temp_folder.string());
  // Compares up to and including the "=", so "TMPDIR=" replaces TMPDIR but leaves a variable such
  // as TMPDIR2.
  auto replaced = [&variables](std::string_view variable) {
    return std::any_of(variables.begin(), variables.end(), [&](const std::string& own) {
      return variable.starts_with(own.substr(0, own.find('=') + 1));
    });
  };
  std::vector<char*> envp;
  for (char** variable = environ; *variable != nullptr; ++variable) {
    if (!replaced(*variable)) envp.push_back(*variable);
  }
  // These pointers reach into the strings, so `variables` must not change from here on.
  for (std::string& variable : variables) envp.push_back(variable.data());
  envp.push_back(nullptr);
  std::vector<char*> argv;
  std::string program_text = program.string();
  argv.push_back(program_text.data());
  std::vector<std::string> copies = args;
  for (std::string& arg : copies) argv.push_back(arg.data());
  argv.push_back(nullptr);
  const pid_t child = fork();
  if (child == 0) {
    // The copy made by `dup2` does not close on exec, so the program keeps its standard error
    // while the pipe's own descriptors close.
    dup2(error_fd, 2);
    execve(program_text.c_str(), argv.data(), envp.data());
    _exit(127);
  }
  return child;
}

}  // namespace

Finished run_program(const fs::path& program, const std::vector<std::string>& args,
                     const fs::path& temp_folder, const std::vector<std::string>& variables) {
  int pipe_fds[2];
  if (pipe2(pipe_fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  const pid_t child = spawn(program, args, temp_folder, pipe_fds[1], variables);
  // The parent's copy of the write end must go, or the loop below would never see the end of the
  // pipe.
  close(pipe_fds[1]);
  Finished finished;
  char buffer[4096];
  // Read before the wait: a child that filled the pipe would block and never end.
  for (ssize_t got; (got = read(pipe_fds[0], buffer, sizeof buffer)) > 0;) {
    finished.standard_error.append(buffer, static_cast<size_t>(got));
  }
  close(pipe_fds[0]);
  int status = 0;
  waitpid(child, &status, 0);
  finished.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return finished;
}

int start_program(const fs::path& program, const std::vector<std::string>& args,
                  const fs::path& temp_folder) {
  const int null_fd = open("/dev/null", O_WRONLY | O_CLOEXEC);
  const pid_t child = spawn(program, args, temp_folder, null_fd);
  close(null_fd);
  return child;
}

}  // namespace updater::testing
