// test-site DATA_DIR: serves the local test site on 127.0.0.1, prints its base address on the
// first line of standard output and serves until it is killed.
#include <csignal>
#include <cstdio>
#include <thread>

#include "test_site.hpp"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: test-site DATA_DIR\n");
    return 2;
  }
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGINT);
  sigaddset(&stop_signals, SIGTERM);
  // Blocked before the server threads start, so that only sigwait below receives them.
  pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);
  launcher::test_site::TestSite site(argv[1]);
  if (!site.start()) {
    std::fprintf(stderr, "test-site: could not bind 127.0.0.1\n");
    return 1;
  }
  std::printf("%s\n", site.base_url().c_str());
  std::fflush(stdout);
  int received = 0;
  sigwait(&stop_signals, &received);
  site.stop();
  return 0;
}
