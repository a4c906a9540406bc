/*
 * Puts recording and fault injection around the route handlers, and supplies the answer and file
 * helpers they share. A request is logged first, then its path's fault is looked up, a stall is
 * waited out, the handler runs, and the fault reworks the response. Faults that pace, cut or
 * oversize a body swap it for a content provider, which the server calls after the handler has
 * returned. The wrapped handlers and the pacing provider refer to one SiteState, which must
 * outlive them.
 */
#include "site_routes.hpp"

#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>

#include "site_state.hpp"

namespace launcher::test_site {

namespace {

RecordedRequest describe(const httplib::Request& request) {
  RecordedRequest recorded{request.method, request.path, {}, {}, request.body};
  for (const auto& [name, value] : request.params) recorded.query.emplace_back(name, value);
  for (const auto& [name, value] : request.headers) recorded.headers.emplace_back(name, value);
  return recorded;
}

// Streams "[0,0,...,0]" of `size` bytes (one less when `size` is even), piece by piece.
void answer_oversized(std::uint64_t size, httplib::Response& response) {
  response.body.clear();
  response.set_chunked_content_provider(
      "application/json",
      [size, sent = std::uint64_t{0}](std::size_t, httplib::DataSink& sink) mutable {
        constexpr std::uint64_t kPiece = 64 * 1024;
        std::string piece;
        if (sent == 0) piece = "[";
        while (piece.size() < kPiece && sent + piece.size() + 2 < size) piece += "0,";
        sent += piece.size();
        // For size 7 the loop stops at "[0,0," because 5 + 2 is no longer below 7; this test then
        // holds and "0]" completes "[0,0,0]".
        if (sent + 2 >= size) {
          piece += std::string("0]").substr(0, static_cast<std::size_t>(size - sent));
          sent = size;
        }
        if (!sink.write(piece.data(), piece.size())) return false;
        if (sent == size) sink.done();
        return true;
      });
}

// Sends the route's body slowly: a pause part-way, or one byte at a time.
void pace_body(const Fault& fault, SiteState& state, httplib::Response& response) {
  // The provider runs after this call has ended, so it shares ownership of the bytes and copies
  // the fault.
  auto full = std::make_shared<std::string>(std::move(response.body));
  std::string type = response.get_header_value("Content-Type");
  response.body.clear();
  response.set_content_provider(
      full->size(), type.empty() ? "application/octet-stream" : type.c_str(),
      [full, fault, &state](std::size_t offset, std::size_t, httplib::DataSink& sink) {
        std::size_t end = full->size();
        if (fault.drip.count() > 0) {
          if (!state.stall(fault.drip)) return false;
          // The minimum of one byte keeps the offset moving when `drip_bytes` is 0.
          end = std::min(full->size(), offset + std::max<std::size_t>(fault.drip_bytes, 1));
        } else if (fault.body_stall_after) {
          // With 10 bytes and a stall after 4, the first call sends bytes 0 to 3; the next starts
          // at offset 4, waits, and sends the other 6. A value of 0 waits before the first byte.
          std::size_t stall_at = std::min(*fault.body_stall_after, full->size());
          if (offset == stall_at && !state.stall(fault.body_stall)) return false;
          if (offset < stall_at) end = stall_at;
        }
        return sink.write(full->data() + offset, end - offset);
      });
}

// Order matters: a replacement body is set before corruption, so it can be corrupted too, and the
// oversized answer comes last because it discards whatever body is there.
void apply_fault(const Fault& fault, SiteState& state, httplib::Response& response) {
  if (fault.status) response.status = *fault.status;
  if (fault.location) response.set_header("Location", *fault.location);
  for (const auto& [name, value] : fault.headers) response.set_header(name, value);
  if (fault.body) response.set_content(*fault.body, fault.content_type.c_str());
  if (fault.corrupt_body && !response.body.empty()) response.body[0] ^= 0x5A;
  if (fault.cut_after) {
    // Announce the whole body, send the first bytes, then make the server drop the connection.
    auto full = std::make_shared<std::string>(std::move(response.body));
    // With 10 bytes and `cut_after` 4, the length announced is 10 but 4 are sent. The cap avoids
    // reading past a shorter body.
    std::size_t sent = std::min(*fault.cut_after, full->size());
    std::string type = response.get_header_value("Content-Type");
    response.body.clear();
    response.set_content_provider(
        full->size(), type.empty() ? "application/octet-stream" : type.c_str(),
        [full, sent](std::size_t offset, std::size_t, httplib::DataSink& sink) {
          if (offset < sent) sink.write(full->data() + offset, sent - offset);
          return false;
        });
  }
  if (fault.drip.count() > 0 || fault.body_stall_after) pace_body(fault, state, response);
  // The minimum of 2 keeps `size - sent` from wrapping around, as a size of 0 would once "[" is
  // counted.
  if (fault.oversized) answer_oversized(std::max<std::uint64_t>(*fault.oversized, 2), response);
}

}  // namespace

RouteHandler SiteRoutes::wrap(RouteHandler handler) {
  SiteState& state = state_;
  return [&state, handler = std::move(handler)](const httplib::Request& request,
                                                httplib::Response& response) {
    // Recording comes before the stall, so a test can see a request that is still waiting.
    state.record(describe(request));
    std::optional<Fault> fault = state.fault_for(request.path);
    if (fault && fault->stall.count() > 0) state.stall(fault->stall);
    // A fault with its own body skips the handler altogether, including its side effects.
    if (!fault || !fault->body) handler(request, response);
    if (fault) apply_fault(*fault, state, response);
  };
}

void SiteRoutes::get(const std::string& pattern, RouteHandler handler) {
  server_.Get(pattern, wrap(std::move(handler)));
}

void SiteRoutes::post(const std::string& pattern, RouteHandler handler) {
  server_.Post(pattern, wrap(std::move(handler)));
}

const std::filesystem::path& SiteRoutes::data_dir() const { return state_.data_dir(); }

std::string envelope(int status, std::string_view message,
                     const std::optional<std::string>& data_json) {
  // The message is escaped by dump(), but `data_json` is spliced in unchecked, so callers must
  // pass valid JSON.
  std::string text = "{\"status\":" + std::to_string(status) +
                     ",\"message\":" + nlohmann::json(std::string(message)).dump();
  if (data_json) text += ",\"data\":" + *data_json;
  return text + "}";
}

void answer_envelope(httplib::Response& response, int status, std::string_view message,
                     const std::optional<std::string>& data_json) {
  response.status = status;
  response.set_content(envelope(status, message, data_json), "application/json");
}

void allow_cross_origin_read(httplib::Response& response) {
  response.set_header("Access-Control-Allow-Origin", "*");
}

std::optional<std::string> read_data_file(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return std::nullopt;
  std::ostringstream content;
  // An empty file inserts nothing, and the result is then an empty string rather than nullopt.
  content << file.rdbuf();
  return content.str();
}

bool is_plain_name(std::string_view name) {
  // The explicit length 3 keeps the NUL in the set; without it the view would end after the
  // backslash.
  return !name.empty() && name != "." && name != ".." &&
         name.find_first_of(std::string_view("/\\\0", 3)) == std::string_view::npos;
}

}  // namespace launcher::test_site
