/*
 * Runs a small TCP server on one background thread, using plain sockets so that the bytes sent are
 * exactly those given. start() opens the listener and launches the thread, which reads a request
 * head, sends the opening and then drips until the client leaves or stop() is called. The stop
 * flag is shared between threads under the mutex, and the condition variable cuts a drip wait
 * short.
 */
#include "raw_site.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace launcher::test_site {

namespace {

// Reads until the blank line that ends the request head (or the client goes); bounded.
void read_request_head(int connection) {
  std::string head;
  char buffer[4096];
  // Searches the whole head each time, because the blank line can be split across two reads.
  while (head.find("\r\n\r\n") == std::string::npos && head.size() < 64 * 1024) {
    ssize_t got = recv(connection, buffer, sizeof buffer, 0);
    if (got <= 0) return;
    head.append(buffer, static_cast<std::size_t>(got));
  }
}

// send may take only part of the bytes, so the rest is offered again. MSG_NOSIGNAL turns a
// departed client into a false result instead of a SIGPIPE that would end the process.
bool send_all(int connection, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t sent = send(connection, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (sent <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(sent));
  }
  return true;
}

}  // namespace

RawSite::RawSite(std::string opening, std::chrono::milliseconds drip)
    : opening_(std::move(opening)), drip_(drip) {}

RawSite::~RawSite() { stop(); }

bool RawSite::start() {
  listener_ = socket(AF_INET, SOCK_STREAM, 0);
  if (listener_ < 0) return false;
  // The port stays zero, which lets the system choose one; getsockname then reads it back for
  // base_url().
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      listen(listener_, 8) != 0 ||
      getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    close(listener_);
    listener_ = -1;
    return false;
  }
  port_ = ntohs(address.sin_port);
  serving_ = std::thread([this] { serve(); });
  return true;
}

// The listener is closed only after the join, since the thread still polls it. A second call does
// no harm: the thread is no longer joinable and listener_ is -1.
void RawSite::stop() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  stop_signal_.notify_all();
  if (serving_.joinable()) serving_.join();
  if (listener_ >= 0) close(listener_);
  listener_ = -1;
}

std::string RawSite::base_url() const { return "http://127.0.0.1:" + std::to_string(port_); }

// True means the full drip interval passed. The predicate also catches a stop set before the wait
// began.
bool RawSite::pause() {
  std::unique_lock lock(mutex_);
  return !stop_signal_.wait_for(lock, drip_, [this] { return stopping_; });
}

// One connection at a time: each test sends one request.
void RawSite::serve() {
  for (;;) {
    pollfd waiting{listener_, POLLIN, 0};
    {
      std::lock_guard lock(mutex_);
      if (stopping_) return;
    }
    // Short polls so that stop() is seen; this is the accept loop, not a test's wait.
    if (poll(&waiting, 1, 50) <= 0) continue;
    int connection = accept(listener_, nullptr, nullptr);
    if (connection < 0) continue;
    answer(connection);
    close(connection);
  }
}

void RawSite::answer(int connection) {
  read_request_head(connection);
  if (!send_all(connection, opening_)) return;
  // With a drip of zero the connection closes right after the opening.
  while (drip_.count() > 0 && pause()) {
    if (!send_all(connection, "a")) return;
  }
}

}  // namespace launcher::test_site
