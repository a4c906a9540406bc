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

void apply_fault(const Fault& fault, httplib::Response& response) {
  if (fault.status) response.status = *fault.status;
  if (fault.body) response.set_content(*fault.body, fault.content_type.c_str());
  if (fault.corrupt_body && !response.body.empty()) response.body[0] ^= 0x5A;
  if (fault.cut_after) {
    // Announce the whole body, send the first bytes, then make the server drop the connection.
    auto full = std::make_shared<std::string>(std::move(response.body));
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
}

}  // namespace

RouteHandler SiteRoutes::wrap(RouteHandler handler) {
  SiteState& state = state_;
  return [&state, handler = std::move(handler)](const httplib::Request& request,
                                                httplib::Response& response) {
    state.record(describe(request));
    std::optional<Fault> fault = state.fault_for(request.path);
    if (fault && fault->stall.count() > 0) state.stall(fault->stall);
    if (!fault || !fault->body) handler(request, response);
    if (fault) apply_fault(*fault, response);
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
  content << file.rdbuf();
  return content.str();
}

bool is_plain_name(std::string_view name) {
  return !name.empty() && name != "." && name != ".." &&
         name.find_first_of(std::string_view("/\\\0", 3)) == std::string_view::npos;
}

}  // namespace launcher::test_site
