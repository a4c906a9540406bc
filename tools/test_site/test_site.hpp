// The local test site: an HTTP server on 127.0.0.1 that serves the site API from a data
// folder (see data/README.md), with fault injection per path. Used in-process by tests and
// by the `test-site` program.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace launcher::test_site {

// What to do instead of, or on top of, a route's normal answer.
struct Fault {
  std::optional<int> status;                      // answer with this HTTP status
  std::optional<std::string> body;                // answer this body instead of the route's
  std::string content_type = "application/json";  // of `body`
  std::optional<std::size_t> cut_after;  // announce the full length, send this many bytes, close
  bool corrupt_body = false;             // flip the first byte: the digest no longer matches
  std::chrono::milliseconds stall{0};    // wait before answering (stop() ends the wait)
  // Send this many bytes of the body, wait `body_stall`, then send the rest.
  std::optional<std::size_t> body_stall_after;
  std::chrono::milliseconds body_stall{0};
  std::chrono::milliseconds drip{0};  // send the body `drip_bytes` at a time, this far apart
  std::size_t drip_bytes = 1;
  std::optional<std::string> location;  // a Location header (with `status` 3xx: a redirect)
  std::vector<std::pair<std::string, std::string>> headers;  // added to the answer, in order
  // Answer a JSON array of zeros about this many bytes long instead, made as it is sent (never held
  // whole) and without an announced length.
  std::optional<std::uint64_t> oversized;
};

struct RecordedRequest {
  std::string method;
  std::string path;                                        // without the query
  std::vector<std::pair<std::string, std::string>> query;  // decoded, in order
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
};

class TestSite {
 public:
  // `data_dir` must outlive the site.
  explicit TestSite(std::filesystem::path data_dir);
  ~TestSite();  // stops the server
  TestSite(const TestSite&) = delete;
  TestSite& operator=(const TestSite&) = delete;

  // Binds 127.0.0.1 on `port`, or on a free port when none is given, and serves on a thread of
  // its own. Returns false when the port could not be bound.
  bool start(std::optional<int> port = std::nullopt);
  // Ends stalls, stops serving and joins the thread. Idempotent.
  void stop();

  // "http://127.0.0.1:PORT" (no trailing slash); valid after start().
  std::string base_url() const;

  // Fault for requests to `path` (exact, without query); replaces an earlier one. Thread-safe.
  void set_fault(const std::string& path, Fault fault);
  void clear_faults();
  // Lets the stalls under way (Fault's stall, body_stall and drip) go on at once; the site keeps
  // serving, and later stalls wait again. Thread-safe.
  void end_stalls();

  // Every request that reached a route, in arrival order. Thread-safe.
  std::vector<RecordedRequest> requests() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace launcher::test_site
