#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>
#include <system_error>

#include "platform/process_start.hpp"
#include "platform/spawn_file_actions_posix.hpp"

extern char** environ;

namespace launcher {
namespace {

std::string os_error_text(int code) { return std::generic_category().message(code); }

class SpawnAttributes {
 public:
  SpawnAttributes() { posix_spawnattr_init(&attributes_); }
  ~SpawnAttributes() { posix_spawnattr_destroy(&attributes_); }
  SpawnAttributes(const SpawnAttributes&) = delete;
  SpawnAttributes& operator=(const SpawnAttributes&) = delete;
  posix_spawnattr_t* get() { return &attributes_; }

 private:
  posix_spawnattr_t attributes_;
};

class Pipe {
 public:
  ~Pipe() {
    close_read();
    close_write();
  }
  bool open() { return pipe2(fds_, O_CLOEXEC) == 0; }
  int read_end() const { return fds_[0]; }
  int write_end() const { return fds_[1]; }
  void close_read() { close_end(0); }
  void close_write() { close_end(1); }

 private:
  void close_end(int which) {
    if (fds_[which] >= 0) ::close(fds_[which]);
    fds_[which] = -1;
  }
  int fds_[2] = {-1, -1};
};

// What the intermediate process tells the caller about the real start.
struct SpawnReport {
  int error = 0;
  pid_t pid = 0;
};

bool read_report(int fd, SpawnReport& report) {
  auto* bytes = reinterpret_cast<char*>(&report);
  size_t done = 0;
  while (done < sizeof report) {
    ssize_t got = ::read(fd, bytes + done, sizeof report - done);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    done += static_cast<size_t>(got);
  }
  return true;
}

void reap(pid_t pid) {
  while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
  }
}

}  // namespace

Result<ProcessId> start_process(const std::filesystem::path& program,
                                const std::vector<std::string>& args,
                                const std::optional<std::filesystem::path>& working_dir,
                                const std::optional<PassedHandle>& passed) {
  // The working-folder change happens in the child before exec, so a relative program path is
  // pinned to the caller's folder first.
  std::error_code path_error;
  const std::string program_text = std::filesystem::absolute(program, path_error).string();
  if (path_error) return fail(path_error.message());

  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program_text.c_str()));
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  // Made before the fork, as everything the intermediate process uses.
  std::string assignment;
  std::vector<char*> envp;
  if (passed) {
    const std::string name = passed->variable + "=";
    assignment = name + std::to_string(passed->handle);
    for (char** variable = environ; *variable != nullptr; ++variable) {
      if (!std::string_view(*variable).starts_with(name)) envp.push_back(*variable);
    }
    envp.push_back(assignment.data());
    envp.push_back(nullptr);
  }

  SpawnFileActions actions;
  // A descriptor duplicated onto itself loses FD_CLOEXEC in the new program alone.
  if (passed) {
    const int descriptor = static_cast<int>(passed->handle);
    if (int error = posix_spawn_file_actions_adddup2(actions.get(), descriptor, descriptor))
      return fail(os_error_text(error));
  }
  if (working_dir) {
    if (int error = posix_spawn_file_actions_addchdir_np(actions.get(), working_dir->c_str()))
      return fail(os_error_text(error));
  }
  // The new program starts with no blocked signals and default signal handling, whatever the
  // caller (GTK, curl) changed for itself.
  SpawnAttributes attributes;
  sigset_t signals;
  sigemptyset(&signals);
  posix_spawnattr_setsigmask(attributes.get(), &signals);
  sigfillset(&signals);
  posix_spawnattr_setsigdefault(attributes.get(), &signals);
  posix_spawnattr_setflags(attributes.get(), POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

  // Started through a short-lived intermediate process: the program becomes a child of init,
  // which reaps it, so the caller never has to wait for it.
  Pipe report_pipe;
  if (!report_pipe.open()) return fail(os_error_text(errno));
  const pid_t intermediate = fork();
  if (intermediate < 0) return fail(os_error_text(errno));
  if (intermediate == 0) {
    SpawnReport report;
    report.error = posix_spawn(&report.pid, program_text.c_str(), actions.get(), attributes.get(),
                               argv.data(), passed ? envp.data() : environ);
    ssize_t ignored = ::write(report_pipe.write_end(), &report, sizeof report);
    (void)ignored;
    _exit(0);
  }
  report_pipe.close_write();
  SpawnReport report;
  const bool reported = read_report(report_pipe.read_end(), report);
  reap(intermediate);
  if (!reported) return fail("Process start was interrupted");
  if (report.error != 0) return fail(os_error_text(report.error));
  return static_cast<ProcessId>(report.pid);
}

}  // namespace launcher
