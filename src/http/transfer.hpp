// One request on one libcurl easy handle: builds the handle from an HttpRequest, collects the
// head of the final answer (after redirects) and hands the body on chunk by chunk.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "http/curl_handles.hpp"
#include "http/http_client.hpp"
#include "http/stall_floor.hpp"

namespace launcher::curl {

using HeadHandler = std::function<Result<void>(const HttpResponseHead&)>;
using ChunkHandler = std::function<Result<void>(std::string_view)>;

// Header names compare without regard to ASCII case.
bool same_header_name(std::string_view a, std::string_view b);
bool has_header(const HttpRequest& request, std::string_view name);

struct TransferSetup {
  CURLSH* share = nullptr;
  bool cookie_engine = false;
  const std::optional<std::string>* user_agent = nullptr;
  TransferLimits limits;
  bool whole_answer_limit = false;  // the answer is read whole: `limits.whole_answer` holds
};

struct TransferOutcome {
  // Set when the transfer failed; `head_delivered` tells whether the failure came before or
  // after the answer's head was handed on.
  std::optional<Error> error;
  bool head_delivered = false;
};

class Transfer {
 public:
  Transfer(const HttpRequest& request, HeadHandler on_head, ChunkHandler on_chunk);
  Transfer(const Transfer&) = delete;
  Transfer& operator=(const Transfer&) = delete;

  // Runs the request to its end on the calling thread.
  TransferOutcome run(const TransferSetup& setup);

  // The handle after run(), for reading what the transfer left (its cookie engine).
  CURL* handle() const { return easy_.get(); }
  // Whether run() ended at a redirect to another origin.
  bool redirect_refused() const { return refused_redirect_.has_value(); }

 private:
  static std::size_t on_header_line(char* data, std::size_t size, std::size_t count, void* self);
  static std::size_t on_body_data(char* data, std::size_t size, std::size_t count, void* self);
  static int on_progress(void* self, curl_off_t, curl_off_t, curl_off_t, curl_off_t);
  std::optional<std::string> broken_limit(std::chrono::steady_clock::time_point now) const;
  Result<void> check_redirect() const;
  Result<void> configure(const TransferSetup& setup);
  Result<void> deliver_head();
  bool head_complete() const;
  std::string failure_text(CURLcode code) const;
  std::string failure_reason(CURLcode code) const;

  const HttpRequest& request_;
  HeadHandler on_head_;
  ChunkHandler on_chunk_;
  Easy easy_;
  Slist header_lines_;
  HttpResponseHead block_;  // the header block being received (the last one wins)
  bool block_complete_ = false;
  bool head_delivered_ = false;
  std::optional<Error> handler_error_;
  std::optional<std::string> refused_redirect_;
  std::optional<std::string> unasked_coding_;  // of the final answer: its body is refused
  TransferLimits limits_;
  bool whole_answer_limit_ = false;
  using Clock = std::chrono::steady_clock;
  Clock::time_point started_;
  StallFloor stall_{std::chrono::seconds(0)};  // set up by configure(), started with the head
  std::optional<std::string> broken_limit_;
  char error_buffer_[CURL_ERROR_SIZE] = {};
};

}  // namespace launcher::curl
