#include "http/transfer.hpp"

#include <algorithm>
#include <cctype>

#include "http/url_origin.hpp"
#include "lib/text_excerpt.hpp"

namespace launcher::curl {

namespace {

std::string_view trim(std::string_view text) {
  auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return text;
}

// libcurl requires a scheme; without this check it would guess "http://" for "example.org/x".
Result<void> check_absolute(const std::string& url) {
  Url parsed(curl_url());
  if (!parsed) return fail("out of memory");
  CURLUcode code = curl_url_set(parsed.get(), CURLUPART_URL, url.c_str(), 0);
  if (code != CURLUE_OK) return fail(std::string("invalid URL: ") + curl_url_strerror(code));
  return {};
}

// The first coding other than "identity" that an answer's Content-Encoding values name, or
// nothing. The launcher asks for no coding and decodes none, so any other coding leaves the body
// unusable. A site chooses the name: only an excerpt of it is kept.
std::optional<std::string> unasked_content_coding(const std::vector<std::string>& values) {
  for (std::string_view rest : values) {
    while (!rest.empty()) {
      const std::size_t comma = rest.find(',');
      const std::string_view coding = trim(rest.substr(0, comma));
      rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
      if (coding.empty() || same_header_name(coding, "identity")) continue;
      return excerpt(coding);
    }
  }
  return std::nullopt;
}

}  // namespace

bool same_header_name(std::string_view a, std::string_view b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return std::tolower(static_cast<unsigned char>(x)) ==
           std::tolower(static_cast<unsigned char>(y));
  });
}

bool has_header(const HttpRequest& request, std::string_view name) {
  return std::any_of(request.headers.begin(), request.headers.end(),
                     [&](const HttpHeader& header) { return same_header_name(header.name, name); });
}

Transfer::Transfer(const HttpRequest& request, HeadHandler on_head, ChunkHandler on_chunk)
    : request_(request), on_head_(std::move(on_head)), on_chunk_(std::move(on_chunk)) {}

Result<void> Transfer::configure(const TransferSetup& setup) {
  LAUNCHER_TRY(check_absolute(request_.url));
  easy_.reset(curl_easy_init());
  if (!easy_) return fail("libcurl could not create a request handle");
  CURL* easy = easy_.get();
  CURLcode code = CURLE_OK;
  auto set = [&](CURLoption option, auto value) {
    if (code == CURLE_OK) code = curl_easy_setopt(easy, option, value);
  };
  set(CURLOPT_ERRORBUFFER, error_buffer_);
  set(CURLOPT_URL, request_.url.c_str());
  set(CURLOPT_SHARE, setup.share);
  set(CURLOPT_NOSIGNAL, 1L);
  set(CURLOPT_FOLLOWLOCATION, 1L);
  set(CURLOPT_MAXREDIRS, 10L);
  set(CURLOPT_PROTOCOLS_STR, "http,https");
  set(CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  // A proxy's own answer to CONNECT is not the site's head.
  set(CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
  limits_ = setup.limits;
  stall_ = StallFloor(limits_.stall);
  whole_answer_limit_ = setup.whole_answer_limit;
  set(CURLOPT_CONNECTTIMEOUT_MS,
      static_cast<long>(std::chrono::milliseconds(limits_.connect).count()));
  // libcurl's own low-speed check averages over a few seconds, which a site sending in bursts
  // dodges; the stall floor is checked instead when body bytes arrive and in the progress
  // callback, which libcurl calls about once a second also while nothing arrives.
  set(CURLOPT_NOPROGRESS, 0L);
  set(CURLOPT_XFERINFOFUNCTION, &Transfer::on_progress);
  set(CURLOPT_XFERINFODATA, static_cast<void*>(this));
  // An empty name switches the in-memory cookie engine on without reading any file; no jar
  // file is ever set, so nothing is written to disk.
  if (setup.cookie_engine) set(CURLOPT_COOKIEFILE, "");
  if (setup.user_agent != nullptr && *setup.user_agent) {
    set(CURLOPT_USERAGENT, (*setup.user_agent)->c_str());
  }
  set(CURLOPT_HEADERFUNCTION, &Transfer::on_header_line);
  set(CURLOPT_HEADERDATA, static_cast<void*>(this));
  set(CURLOPT_WRITEFUNCTION, &Transfer::on_body_data);
  set(CURLOPT_WRITEDATA, static_cast<void*>(this));

  if (request_.method == "GET") {
    set(CURLOPT_HTTPGET, 1L);
  } else if (request_.method == "HEAD") {
    set(CURLOPT_NOBODY, 1L);
  } else {
    if (request_.method == "POST") {
      set(CURLOPT_POST, 1L);
    } else {
      set(CURLOPT_CUSTOMREQUEST, request_.method.c_str());
    }
    if (request_.method == "POST" || !request_.body.empty()) {
      set(CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request_.body.size()));
      set(CURLOPT_COPYPOSTFIELDS, request_.body.c_str());
    }
  }

  bool lines_ok = true;
  for (const auto& header : request_.headers) {
    // "Name:" would remove the header; "Name;" sends it with an empty value.
    std::string line = header.value.empty() ? header.name + ";" : header.name + ": " + header.value;
    // A line break would end this header and start another: nothing such is ever sent.
    if (line.find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos) {
      return fail("a request header holds a line break or a NUL byte");
    }
    lines_ok = lines_ok && append(header_lines_, line.c_str());
  }
  // libcurl would otherwise add a form content type to every POST and wait for
  // "100 Continue" before larger bodies; the site expects neither.
  if (!has_header(request_, "Content-Type"))
    lines_ok = lines_ok && append(header_lines_, "Content-Type:");
  if (!has_header(request_, "Expect")) lines_ok = lines_ok && append(header_lines_, "Expect:");
  if (!lines_ok) return fail("out of memory");
  set(CURLOPT_HTTPHEADER, header_lines_.get());
  if (code != CURLE_OK) return fail(curl_easy_strerror(code));
  return {};
}

std::size_t Transfer::on_header_line(char* data, std::size_t size, std::size_t count, void* self) {
  auto& transfer = *static_cast<Transfer*>(self);
  std::string_view line(data, size * count);
  if (line.starts_with("HTTP/")) {
    // A new answer (an interim one, or the next hop of a redirect) starts a new block.
    transfer.block_ = HttpResponseHead{};
    transfer.block_complete_ = false;
  } else if (trim(line).empty()) {
    transfer.block_complete_ = true;
    if (Result<void> allowed = transfer.check_redirect(); !allowed) {
      transfer.refused_redirect_ = allowed.error();
      return 0;
    }
    // The final head goes on at once, so that a caller can end the transfer before any body.
    if (transfer.head_complete()) {
      Result<void> handled = transfer.deliver_head();
      if (!handled) {
        transfer.handler_error_ = std::move(handled).take_error();
        return 0;
      }
    }
  } else if (auto colon = line.find(':'); colon != std::string_view::npos) {
    transfer.block_.headers.push_back(
        {std::string(trim(line.substr(0, colon))), std::string(trim(line.substr(colon + 1)))});
  }
  return size * count;
}

std::size_t Transfer::on_body_data(char* data, std::size_t size, std::size_t count, void* self) {
  auto& transfer = *static_cast<Transfer*>(self);
  // A silence that ended with these bytes may already have broken the floor, between two
  // progress calls.
  if (transfer.head_delivered_) {
    transfer.broken_limit_ = transfer.broken_limit(Clock::now());
    if (transfer.broken_limit_) return 0;
  }
  Result<void> handled = transfer.deliver_head();
  // An answer without body may name a coding: only coded bytes are refused.
  if (handled && transfer.unasked_coding_) {
    handled = fail("error decoding response body for url (" + excerpt(transfer.request_.url) +
                   "): the site sent the answer with Content-Encoding " +
                   *transfer.unasked_coding_ + ", which the launcher did not ask for");
  }
  if (handled) handled = transfer.on_chunk_(std::string_view(data, size * count));
  if (!handled) {
    transfer.handler_error_ = std::move(handled).take_error();
    return 0;  // anything but `size * count` aborts the transfer
  }
  // Counted once handed on: time the caller spends with a chunk is not the site's.
  transfer.stall_.add(size * count, Clock::now());
  return size * count;
}

int Transfer::on_progress(void* self, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  auto& transfer = *static_cast<Transfer*>(self);
  transfer.broken_limit_ = transfer.broken_limit(Clock::now());
  return transfer.broken_limit_ ? 1 : 0;  // non-zero aborts the transfer
}

// The reason the transfer must end at `now`, if any.
std::optional<std::string> Transfer::broken_limit(Clock::time_point now) const {
  auto seconds = [](std::chrono::seconds limit) { return std::to_string(limit.count()); };
  // Header lines reach this code only whole, so a dripped line shows no bytes: until the head
  // is in, its own limit rules and the stall floor starts afterwards.
  if (!head_delivered_) {
    if (now - started_ < limits_.head) return std::nullopt;
    return "timed out: the answer's head was not complete within " + seconds(limits_.head) +
           " seconds";
  }
  if (whole_answer_limit_ && now - started_ >= limits_.whole_answer) {
    return "timed out: the answer was not complete within " + seconds(limits_.whole_answer) +
           " seconds";
  }
  if (stall_.broken(now)) {
    return "timed out: the site sent less than 1 byte per second for " + seconds(limits_.stall) +
           " seconds";
  }
  return std::nullopt;
}

// A redirect to another origin carries neither the request's body nor, for a request held to
// its origin, anything else: it ends the request. libcurl itself drops the request's own Cookie
// header on a hop to another host or port. Every Location header is checked, whichever of
// several libcurl would follow.
Result<void> Transfer::check_redirect() const {
  long status = 0;
  curl_easy_getinfo(easy_.get(), CURLINFO_RESPONSE_CODE, &status);
  auto locations = block_.header_values("Location");
  if (status < 300 || status > 399 || locations.empty()) return {};
  if (request_.body.empty() && !request_.stay_on_origin) return {};
  char* current = nullptr;
  curl_easy_getinfo(easy_.get(), CURLINFO_EFFECTIVE_URL, &current);
  const std::string from = current != nullptr ? current : request_.url;
  for (const auto& location : locations) {
    const std::optional<std::string> target = resolve_reference(from, location);
    if (target && url_origin(*target) == url_origin(from)) continue;
    return fail("the site redirected to another origin (" + excerpt(target.value_or(location)) +
                "), where this request is not sent");
  }
  return {};
}

Result<void> Transfer::deliver_head() {
  if (head_delivered_) return {};
  head_delivered_ = true;
  stall_.start(Clock::now());
  HttpResponseHead head = block_;
  curl_easy_getinfo(easy_.get(), CURLINFO_RESPONSE_CODE, &head.status);
  curl_off_t length = -1;
  curl_easy_getinfo(easy_.get(), CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
  if (length >= 0) head.content_length = static_cast<std::uint64_t>(length);
  unasked_coding_ = unasked_content_coding(head.header_values("Content-Encoding"));
  return on_head_(head);
}

// A complete final head: a whole block that is neither an interim answer nor a redirect
// that libcurl was about to follow.
bool Transfer::head_complete() const {
  long status = 0;
  curl_easy_getinfo(easy_.get(), CURLINFO_RESPONSE_CODE, &status);
  bool redirect = status >= 300 && status <= 399 && !block_.header_values("Location").empty();
  return block_complete_ && status >= 200 && !redirect;
}

std::string Transfer::failure_text(CURLcode code) const {
  return "(" + excerpt(request_.url) + "): " + failure_reason(code);
}

std::string Transfer::failure_reason(CURLcode code) const {
  if (broken_limit_) return *broken_limit_;
  // The connection limit is the only time limit left to libcurl.
  if (code == CURLE_OPERATION_TIMEDOUT) {
    return "timed out: no connection within " + std::to_string(limits_.connect.count()) +
           " seconds";
  }
  if (error_buffer_[0] != '\0') return error_buffer_;
  // libcurl refuses a header line over 100 KiB with "Out of memory" and no message of its own.
  if (code == CURLE_OUT_OF_MEMORY && !head_delivered_) {
    return "a header line of the answer is longer than 100 KiB";
  }
  return curl_easy_strerror(code);
}

TransferOutcome Transfer::run(const TransferSetup& setup) {
  if (auto configured = configure(setup); !configured) {
    return {fail("error building request for url (" + excerpt(request_.url) +
                 "): " + configured.error()),
            false};
  }
  started_ = Clock::now();
  CURLcode code = curl_easy_perform(easy_.get());
  if (handler_error_) return {std::move(handler_error_), true};
  if (refused_redirect_) {
    return {fail("error following redirect for url (" + excerpt(request_.url) +
                 "): " + *refused_redirect_),
            false};
  }
  if (code == CURLE_OK) {
    // An answer without body never reached the body callback.
    Result<void> handled = deliver_head();
    if (!handled) return {std::move(handled).take_error(), true};
    return {std::nullopt, true};
  }
  if (!head_delivered_ && head_complete()) {
    Result<void> handled = deliver_head();
    if (!handled) return {std::move(handled).take_error(), true};
  }
  if (head_delivered_) {
    return {fail("error reading response body for url " + failure_text(code)), true};
  }
  return {fail("error sending request for url " + failure_text(code)), false};
}

}  // namespace launcher::curl
