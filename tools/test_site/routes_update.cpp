// The launcher's own update: manifests and packages served bare (no envelope), plus a 404 whose
// large body lets a test see whether the client read it.
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>

#include "site_routes.hpp"

namespace launcher::test_site {

namespace {

constexpr std::size_t kPieceSize = 4096;
// Far more than the socket buffers of a loopback connection hold.
constexpr std::size_t kUnreadBodySize = std::size_t{64} << 20;

// How the last large 404 body went: finished once the server stopped sending it.
struct BodyReport {
  std::mutex mutex;
  std::condition_variable changed;
  bool finished = false;
  bool complete = false;
};

void serve_chunked(httplib::Response& response, std::string body, const char* type) {
  auto content = std::make_shared<std::string>(std::move(body));
  response.set_chunked_content_provider(
      type, [content](std::size_t offset, httplib::DataSink& sink) {
        if (offset < content->size()) {
          sink.write(content->data() + offset, std::min(kPieceSize, content->size() - offset));
        } else {
          sink.done();
        }
        return true;
      });
}

}  // namespace

void install_update_routes(SiteRoutes& routes) {
  // data/launcher/<folder>/<file> as it is; "?chunked" sends it without Content-Length.
  routes.get(R"(/launcher/([^/]+)/([^/]+))",
             [&routes](const httplib::Request& req, httplib::Response& res) {
               const std::string folder = req.matches[1];
               const std::string file = req.matches[2];
               auto content = is_plain_name(folder) && is_plain_name(file)
                                  ? read_data_file(routes.data_dir() / "launcher" / folder / file)
                                  : std::nullopt;
               if (!content) {
                 res.status = 404;
                 res.set_content("no such update file", "text/plain");
                 return;
               }
               const char* type = file.ends_with(".json") ? "application/json" : "application/zip";
               if (req.has_param("chunked")) {
                 serve_chunked(res, std::move(*content), type);
               } else {
                 res.set_content(std::move(*content), type);
               }
             });

  auto report = std::make_shared<BodyReport>();
  routes.get("/launcher-test/unread-404",
             [report](const httplib::Request&, httplib::Response& res) {
               {
                 std::lock_guard lock(report->mutex);
                 report->finished = false;
                 report->complete = false;
               }
               res.status = 404;
               res.set_content_provider(
                   kUnreadBodySize, "application/json",
                   [](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                     const std::string piece(std::min(length, kPieceSize), offset == 0 ? '{' : ' ');
                     return sink.write(piece.data(), piece.size());
                   },
                   [report](bool success) {
                     std::lock_guard lock(report->mutex);
                     report->finished = true;
                     report->complete = success;
                     report->changed.notify_all();
                   });
             });
  // {"finished":B,"complete":B} for the last large 404 body, once sending it ended (or after
  // ten seconds).
  routes.get("/launcher-test/unread-404/report", [report](const httplib::Request&,
                                                          httplib::Response& res) {
    std::unique_lock lock(report->mutex);
    report->changed.wait_for(lock, std::chrono::seconds(10), [&] { return report->finished; });
    res.set_content(
        nlohmann::json{{"finished", report->finished}, {"complete", report->complete}}.dump(),
        "application/json");
  });
}

}  // namespace launcher::test_site
