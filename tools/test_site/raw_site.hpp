// A listener on 127.0.0.1 that answers every connection with raw bytes no HTTP server library
// would send: a head dripped byte by byte, a header line of any length.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

namespace launcher::test_site {

class RawSite {
 public:
  // Each connection gets `opening` once its request head is in, then one "a" every `drip`
  // (when positive) until the client leaves or the site stops.
  RawSite(std::string opening, std::chrono::milliseconds drip);
  ~RawSite();  // stops
  RawSite(const RawSite&) = delete;
  RawSite& operator=(const RawSite&) = delete;

  // Binds a free port; false when that fails.
  bool start();
  void stop();
  std::string base_url() const;

 private:
  void serve();
  void answer(int connection);
  bool pause();  // false once stopping

  const std::string opening_;
  const std::chrono::milliseconds drip_;
  int listener_ = -1;
  int port_ = 0;
  std::thread serving_;
  std::mutex mutex_;
  std::condition_variable stop_signal_;
  bool stopping_ = false;
};

}  // namespace launcher::test_site
