// test-site DATA_DIR [PORT]: serves the local test site on 127.0.0.1 (on PORT, or a free port),
// prints its base address on the first line of standard output and serves until it is killed.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <thread>

#include "test_site.hpp"

int main(int argc, char** argv) {
  if (argc != 2 && argc != 3) {
    std::fprintf(stderr, "usage: test-site DATA_DIR [PORT]\n");
    return 2;
  }
  std::optional<int> port;
  if (argc == 3) {
    char* end = nullptr;
    long value = std::strtol(argv[2], &end, 10);
    if (*end != '\0' || value <= 0 || value > 65535) {
      std::fprintf(stderr, "test-site: PORT must be a number from 1 to 65535\n");
      return 2;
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
