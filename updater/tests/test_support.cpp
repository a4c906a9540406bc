#include "test_support.hpp"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <stdexcept>
#include <string_view>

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
      zip_source_t* source =
          zip_source_buffer(archive, item.content.data(), item.content.size(), 0);
      index = zip_file_add(archive, item.name.c_str(), source, ZIP_FL_ENC_UTF_8);
      if (index >= 0 && item.stored) zip_set_file_compression(archive, index, ZIP_CM_STORE, 0);
    }
    if (index < 0) throw std::runtime_error(zip_strerror(archive));
    if (item.unix_mode) {
      zip_file_set_external_attributes(archive, index, 0, ZIP_OPSYS_UNIX, *item.unix_mode << 16);
    }
  }
  if (zip_close(archive) != 0) throw std::runtime_error(zip_strerror(archive));
}

namespace {

// Forks and runs `program` with its standard error going to `error_fd`. Everything the child
// needs is made before the fork: a test's other threads (LetGoWhen) may hold the allocator's lock
// at that moment, and a child that allocated would then wait for it for ever.
pid_t spawn(const fs::path& program, const std::vector<std::string>& args,
            const fs::path& temp_folder, int error_fd,
            const std::vector<std::string>& environment = {}) {
  std::vector<std::string> set = environment;
  set.push_back("TMPDIR=" + temp_folder.string());
  const auto is_set = [&](std::string_view variable) {
    return std::any_of(set.begin(), set.end(), [&](const std::string& item) {
      return variable.starts_with(item.substr(0, item.find('=') + 1));
    });
  };
  std::vector<char*> envp;
  for (char** variable = environ; *variable != nullptr; ++variable) {
    if (!is_set(*variable)) envp.push_back(*variable);
  }
  for (std::string& item : set) envp.push_back(item.data());
  envp.push_back(nullptr);
  std::vector<char*> argv;
  std::string program_text = program.string();
  argv.push_back(program_text.data());
  std::vector<std::string> copies = args;
  for (std::string& arg : copies) argv.push_back(arg.data());
  argv.push_back(nullptr);
  const pid_t child = fork();
  if (child == 0) {
    dup2(error_fd, 2);
    execve(program_text.c_str(), argv.data(), envp.data());
    _exit(127);
  }
  return child;
}

}  // namespace

Finished run_program(const fs::path& program, const std::vector<std::string>& args,
                     const fs::path& temp_folder, const std::vector<std::string>& environment) {
  int pipe_fds[2];
  if (pipe2(pipe_fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  const pid_t child = spawn(program, args, temp_folder, pipe_fds[1], environment);
  close(pipe_fds[1]);
  Finished finished;
  char buffer[4096];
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
