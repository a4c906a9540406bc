/*
 * Sends HTTP requests through libcurl and sorts the outcome into an answer, an answer with a body
 * error, or a failure. send() and send_streaming() both go through run_transfer(), which picks the
 * connection pool, runs the transfer and afterwards saves cookies that the jar could not collect
 * itself. send() gathers the answer in two callbacks and uses flags to tell its own early stops
 * from real errors, while send_streaming() hands over the caller's callbacks and returns the error
 * as it is. Copies of a client share the pools.
 */
#include "http/http_client.hpp"

#include "http/share_pool.hpp"
#include "http/transfer.hpp"
#include "lib/text_excerpt.hpp"

namespace launcher {

namespace {

// Moves the cookies that a transfer's private engine collected into the shared jar, with
// their domain, path, expiry and flags as libcurl recorded them.
void import_cookies(CURL* from, CURLSH* jar) {
  curl_slist* raw = nullptr;
  if (curl_easy_getinfo(from, CURLINFO_COOKIELIST, &raw) != CURLE_OK) return;
  // libcurl leaves this list for the caller to free, so it gets an owner before any return.
  curl::Slist lines(raw);
  if (!lines) return;
  curl::Easy importer(curl_easy_init());
  // The share must be attached before the cookies are written: otherwise they would land in this
  // handle's own engine and vanish with it.
  if (!importer || curl_easy_setopt(importer.get(), CURLOPT_SHARE, jar) != CURLE_OK) return;
  for (curl_slist* line = lines.get(); line != nullptr; line = line->next) {
    curl_easy_setopt(importer.get(), CURLOPT_COOKIELIST, line->data);
  }
}

}  // namespace

// Gives one entry per header line, unsplit, so three Set-Cookie lines give three values; no match
// gives an empty vector.
std::vector<std::string> HttpResponseHead::header_values(std::string_view name) const {
  std::vector<std::string> values;
  for (const auto& header : headers) {
    if (curl::same_header_name(header.name, name)) values.push_back(header.value);
  }
  return values;
}

// Two pools when the jar is on: libcurl's cookie engine adds jar cookies even to a request
// that sets its own Cookie header, so such requests run on a pool without the jar, with a
// private engine whose catch is moved into the jar afterwards.
struct HttpClient::Shared {
  HttpClientOptions options;
  std::unique_ptr<curl::SharePool> plain_pool;
  std::unique_ptr<curl::SharePool> jar_pool;  // set when options.cookie_store
};

Result<HttpClient> HttpClient::create(const HttpClientOptions& options) {
  // libcurl has to be initialised before the first pool is created.
  if (!curl::ensure_global_init()) return fail("libcurl could not be initialised");
  auto shared = std::make_shared<Shared>();
  shared->options = options;
  auto plain = curl::SharePool::create(false);
  if (!plain) return std::move(plain).take_error();
  shared->plain_pool = std::move(*plain);
  if (options.cookie_store) {
    auto jar = curl::SharePool::create(true);
    if (!jar) return std::move(jar).take_error();
    shared->jar_pool = std::move(*jar);
  }
  return HttpClient(std::move(shared));
}

namespace {

curl::TransferOutcome run_transfer(const HttpClientOptions& options, CURLSH* plain, CURLSH* jar,
                                   const HttpRequest& request, bool whole_answer,
                                   curl::HeadHandler on_head, curl::ChunkHandler on_chunk) {
  curl::Transfer transfer(request, std::move(on_head), std::move(on_chunk));
  bool own_cookie = curl::has_header(request, "Cookie");
  curl::TransferSetup setup;
  setup.share = jar != nullptr && !own_cookie ? jar : plain;
  // On even when the plain pool is used: this private engine catches the cookies that
  // import_cookies() reads later.
  setup.cookie_engine = jar != nullptr;
  // Only a pointer is passed on, so `options` must outlive run(); the callers make sure of it by
  // holding `shared`.
  setup.user_agent = &options.user_agent;
  setup.limits = options.limits;
  setup.whole_answer_limit = whole_answer;
  curl::TransferOutcome outcome = transfer.run(setup);
  // An answer that sent the request to another origin is not used, its cookies included.
  if (jar != nullptr && own_cookie && transfer.handle() != nullptr &&
      !transfer.redirect_refused()) {
    // Has to happen before the return, which destroys `transfer` and its handle with the collected
    // cookies.
    import_cookies(transfer.handle(), jar);
  }
  return outcome;
}

}  // namespace

namespace {

std::string too_large_text(const std::string& url, std::size_t max_body) {
  return "error reading response body for url (" + excerpt(url) + "): the answer is larger than " +
         std::to_string(max_body) + " bytes";
}

}  // namespace

Result<HttpResponse> HttpClient::send(const HttpRequest& request,
                                      const ReadOptions& options) const {
  std::shared_ptr<Shared> shared = shared_;  // keeps the pools alive for this request
  HttpResponse response;
  // Both flags mark stops made by the callbacks below. The transfer reports those as errors too,
  // so the flags are checked before `outcome.error`.
  bool ended_at_head = false;
  std::optional<std::string> too_large;
  curl::TransferOutcome outcome = run_transfer(
      shared->options, shared->plain_pool->get(),
      shared->jar_pool ? shared->jar_pool->get() : nullptr, request, true,
      [&](const HttpResponseHead& head) -> Result<void> {
        response.head = head;
        ended_at_head = options.reading == BodyReading::never ||
                        (options.reading == BodyReading::on_success && !head.success());
        // This text only stops the transfer; the caller gets the response without it.
        if (ended_at_head) return fail("ended at the head");
        // An announced length over the cap is refused before any body is read; one equal to the
        // cap passes.
        if (head.content_length && *head.content_length > options.max_body) {
          too_large = too_large_text(request.url, options.max_body);
          return fail(*too_large);
        }
        return {};
      },
      [&](std::string_view chunk) -> Result<void> {
        // Subtracting cannot wrap, as the body never exceeds the cap, whereas a sum could. With a
        // cap of 10 and 8 bytes held, a chunk of 3 is refused because only 2 fit.
        if (chunk.size() > options.max_body - response.body.size()) {
          too_large = too_large_text(request.url, options.max_body);
          return fail(*too_large);
        }
        response.body.append(chunk);
        return {};
      });
  if (ended_at_head) return response;
  if (too_large) {
    response.body.clear();
    response.body_error = std::move(too_large);
    return response;
  }
  if (!outcome.error) return response;
  // Without a head there is no answer to return, so the call fails; after a head, the same kind of
  // error goes into `body_error` beside the bytes that came.
  if (!outcome.head_delivered) return std::move(*outcome.error);
  response.body_error = std::move(outcome.error->message);
  return response;
}

Result<void> HttpClient::send_streaming(
    const HttpRequest& request, const std::function<Result<void>(const HttpResponseHead&)>& on_head,
    const std::function<Result<void>(std::string_view)>& on_chunk) const {
  std::shared_ptr<Shared> shared = shared_;
  curl::TransferOutcome outcome = run_transfer(shared->options, shared->plain_pool->get(),
                                               shared->jar_pool ? shared->jar_pool->get() : nullptr,
                                               request, false, on_head, on_chunk);
  if (outcome.error) return std::move(*outcome.error);
  return {};
}

Result<HttpClient> make_launcher_http_client(const TransferLimits& limits) {
  HttpClientOptions options;
  options.limits = limits;
  options.cookie_store = true;
  options.user_agent = "launcher/0.1.8";
  return HttpClient::create(options);
}

}  // namespace launcher
