// The launcher's HTTP client: a thin owner of libcurl with a shared connection pool,
// DNS/TLS cache and (optionally) an in-memory cookie jar.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lib/result.hpp"

namespace launcher {

struct HttpHeader {
  std::string name;
  std::string value;
};

struct HttpRequest {
  std::string method = "GET";
  std::string url;
  std::vector<HttpHeader> headers;
  std::string body;
  // A redirect to another origin ends the request with an error instead of being followed.
  // Requests with a body are always held so: the body never goes to another site. Nothing of
  // the answer that redirected is used; for a request with its own Cookie header none of its
  // cookies enters the jar either.
  bool stay_on_origin = false;
};

struct HttpResponseHead {
  long status = 0;
  // Headers of the final answer in the order received (after any redirects).
  std::vector<HttpHeader> headers;
  std::optional<std::uint64_t> content_length;

  // Every value of header `name` (case-insensitive), in order.
  std::vector<std::string> header_values(std::string_view name) const;
  bool success() const { return status >= 200 && status <= 299; }
};

// Answers read whole into memory (site JSON, the update manifest) are small; the cap keeps a
// broken or hostile site from exhausting memory.
inline constexpr std::size_t kMaxAnswerBytes = 4 * 1024 * 1024;
// The patch list grows with the client: about 400 bytes per file, so 64 MiB holds well over
// 100,000 files.
inline constexpr std::size_t kMaxPatchListBytes = 64 * 1024 * 1024;

// How much of an answer's body send() reads.
enum class BodyReading {
  always,
  on_success,  // an answer with a status outside 200 to 299 ends at its head
  never,       // every answer ends at its head
};

struct ReadOptions {
  BodyReading reading = BodyReading::always;
  std::size_t max_body = kMaxAnswerBytes;
};

struct HttpResponse {
  HttpResponseHead head;
  std::string body;
  // Set when the head arrived but reading the body failed; `body` then holds what came.
  std::optional<std::string> body_error;
};

// "404 Not Found"; an unregistered code gives "799 <unknown status code>".
std::string status_with_reason(long status);

// How long a request may wait. A request fails when it has no connection after `connect`, when
// the answer's head is not complete after `head`, or when fewer body bytes than `stall` has
// seconds arrive within any span of `stall` once the head is in, wherever the span begins (so no
// rhythm of bursts hides a site that sends less than one byte per second).
// An answer read whole (send) must be complete after `whole_answer`; a streamed one has no
// such limit, so a large download on a slow but moving link still finishes.
struct TransferLimits {
  std::chrono::seconds connect{30};
  std::chrono::seconds stall{60};
  std::chrono::seconds head{60};
  std::chrono::seconds whole_answer{120};
};

struct HttpClientOptions {
  bool cookie_store = false;
  std::optional<std::string> user_agent;
  TransferLimits limits;
};

// A shared handle: copies share one pool and one cookie jar. Safe to use from any thread;
// every call blocks the calling thread until the transfer ends. Redirects are followed (at most
// 10), to another origin only without a body and without the request's own Cookie header;
// only http and https addresses are accepted. With `cookie_store` the jar lives in memory
// for the life of the last copy and is never written to disk.
class HttpClient {
 public:
  static Result<HttpClient> create(const HttpClientOptions& options = {});

  // Sends the request and reads the answer's body as `options` say. Fails (with the client's
  // text, which names the address and libcurl's reason) only when no answer head arrived: no
  // connection, TLS failure, an address that is not absolute, too many redirects, a refused
  // redirect, a stall or a time limit. A body longer than `options.max_body`, or one sent in a
  // Content-Encoding other than identity (none is ever asked for), ends the transfer with a
  // `body_error` that says so.
  Result<HttpResponse> send(const HttpRequest& request, const ReadOptions& options = {}) const;

  // Sends the request and streams the answer: `on_head` once the head is in, then `on_chunk`
  // for every piece of body as it arrives. An error from either callback aborts the transfer
  // and is the result, unchanged. A body in a Content-Encoding other than identity reaches no
  // `on_chunk`: the transfer fails saying so. A request that carries its own Cookie header goes out
  // with that header alone; answers' cookies still enter the jar.
  Result<void> send_streaming(const HttpRequest& request,
                              const std::function<Result<void>(const HttpResponseHead&)>& on_head,
                              const std::function<Result<void>(std::string_view)>& on_chunk) const;

 private:
  struct Shared;
  explicit HttpClient(std::shared_ptr<Shared> shared) : shared_(std::move(shared)) {}
  std::shared_ptr<Shared> shared_;
};

// The launcher's shared client: in-memory cookie jar on, User-Agent "launcher/0.1.8", and the
// time limits (the defaults but in tests). The update commands use HttpClient::create() instead.
Result<HttpClient> make_launcher_http_client(const TransferLimits& limits = {});

}  // namespace launcher
