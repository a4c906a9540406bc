#include "test_site.hpp"

#include <httplib.h>

#include <array>
#include <atomic>
#include <chrono>
#include <thread>

#include "site_routes.hpp"
#include "site_state.hpp"

namespace launcher::test_site {

namespace {

// Every endpoint file's installer; add new areas here.
constexpr std::array kInstallers = {
    &install_account_routes,    &install_game_routes,   &install_patch_file_routes,
    &install_diagnostic_routes, &install_update_routes, &install_news_routes,
};

}  // namespace

struct TestSite::Impl {
  explicit Impl(std::filesystem::path data_dir) : state(std::move(data_dir)) {}
  SiteState state;
  httplib::Server server;
  SiteRoutes routes{server, state};
  std::thread serving;
  int port = 0;
  std::atomic<bool> listen_ended = false;
};

TestSite::TestSite(std::filesystem::path data_dir)
    : impl_(std::make_unique<Impl>(std::move(data_dir))) {
  // The library's default shares the port (SO_REUSEPORT): a second site on a taken port would
  // bind too and take part of its requests. SO_REUSEADDR alone only lets a restarted site bind
  // over connections still closing; Linux never lets it join a listening socket.
  impl_->server.set_socket_options([](socket_t socket) {
    int yes = 1;
    setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof(yes));
  });
  // The library writes an answer's head and body apart. With Nagle's algorithm on, the body
  // waits for the client's delayed acknowledgement of the head (40 ms on Linux): every small
  // file of a patch would cost that wait, as it would not from a real web server.
  impl_->server.set_tcp_nodelay(true);
  for (auto install : kInstallers) install(impl_->routes);
}

TestSite::~TestSite() { stop(); }

bool TestSite::start(std::optional<int> port) {
  if (impl_->serving.joinable()) return true;
  impl_->state.reset_stopping();
  if (port) {
    if (!impl_->server.bind_to_port("127.0.0.1", *port)) return false;
    impl_->port = *port;
  } else {
    impl_->port = impl_->server.bind_to_any_port("127.0.0.1");
  }
  if (impl_->port <= 0) return false;
  impl_->listen_ended = false;
  impl_->serving = std::thread([this] {
    impl_->server.listen_after_bind();
    impl_->listen_ended = true;
  });
  // The socket is bound already; wait only until the accept loop runs.
  while (!impl_->server.is_running() && !impl_->listen_ended) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return !impl_->listen_ended;
}

void TestSite::stop() {
  if (!impl_->serving.joinable()) return;
  impl_->state.begin_stopping();
  impl_->server.stop();
  impl_->serving.join();
}

std::string TestSite::base_url() const { return "http://127.0.0.1:" + std::to_string(impl_->port); }

void TestSite::set_fault(const std::string& path, Fault fault) {
  impl_->state.set_fault(path, std::move(fault));
}

void TestSite::clear_faults() { impl_->state.clear_faults(); }

void TestSite::end_stalls() { impl_->state.end_stalls(); }

std::vector<RecordedRequest> TestSite::requests() const { return impl_->state.requests(); }

}  // namespace launcher::test_site
