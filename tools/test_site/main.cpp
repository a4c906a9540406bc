// test-site DATA_DIR [PORT]: serves the local test site on 127.0.0.1 (on PORT, or a free port),
// prints its base address on the first line of standard output and serves until it is killed.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>

#include "test_site.hpp"

namespace {

constexpr const char* kUsage =
    "usage: test-site DATA_DIR [PORT]\n"
    "       test-site --help\n"
    "Serves the local test site from the folder DATA_DIR (its layout: tools/test_site/data/\n"
    "README.md; make-demo-site writes a complete one) on 127.0.0.1, on PORT or else on a free\n"
    "port. Prints its base address (http://127.0.0.1:PORT) as the first line of standard output\n"
    "and serves until it receives SIGINT or SIGTERM. Point the launcher at it with\n"
    "ZQ_LAUNCHER_AUTH_BASE_URL=<address> and "
    "ZQ_LAUNCHER_UPDATE_URL=<address>/launcher/linux/version.json.\n"
    "Exit codes: 0 stopped by a signal, 1 the port could not be bound, 2 usage.\n";

int usage_error(const std::string& reason) {
  std::fprintf(stderr, "test-site: %s\n%s", reason.c_str(), kUsage);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string first = argc > 1 ? argv[1] : "";
  if (argc == 2 && (first == "--help" || first == "-h")) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (argc != 2 && argc != 3) return usage_error("expected DATA_DIR and an optional PORT");
  // A site over a missing folder would answer every request with 404, which reads like a
  // site fault rather than a typing mistake.
  std::error_code error;
  if (!std::filesystem::is_directory(first, error)) {
    return usage_error("DATA_DIR " + first + " is not a folder");
  }
  std::optional<int> port;
  if (argc == 3) {
    char* end = nullptr;
    long value = std::strtol(argv[2], &end, 10);
    if (*argv[2] == '\0' || *end != '\0' || value <= 0 || value > 65535) {
      return usage_error("PORT must be a number from 1 to 65535");
    }
    port = static_cast<int>(value);
  }
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGINT);
  sigaddset(&stop_signals, SIGTERM);
  // Blocked before the server threads start, so that only sigwait below receives them.
  pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);
  launcher::test_site::TestSite site(argv[1]);
  if (!site.start(port)) {
    std::fprintf(stderr, "test-site: could not bind 127.0.0.1%s%s\n", argc == 3 ? ":" : "",
                 argc == 3 ? argv[2] : "");
    return 1;
  }
  std::printf("%s\n", site.base_url().c_str());
  std::fflush(stdout);
  int received = 0;
  sigwait(&stop_signals, &received);
  site.stop();
  return 0;
}
