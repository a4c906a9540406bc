// Compressed patch files, made from the data folder once when the site is built.
#include <zstd.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <thread>

#include "patch_files.hpp"
#include "site_routes.hpp"

namespace launcher::test_site {

std::string compress_patch_file(std::string_view content) {
  std::string compressed(ZSTD_compressBound(content.size()), '\0');
  std::size_t size =
      ZSTD_compress(compressed.data(), compressed.size(), content.data(), content.size(), 3);
  if (ZSTD_isError(size)) return "";  // cannot happen with a bound-sized output
  compressed.resize(size);
  return compressed;
}

namespace {

// Optional "patch-file-pace.json" of the data folder: {"chunkBytes": N, "delayMs": M} sends
// every patch file in chunks of N bytes with M milliseconds before each, so that a window
// test can watch a download in progress. With "holdUntil": "NAME" as well, every chunk after
// the first waits until the file NAME of the data folder exists (two minutes at most), so that
// the test sees the download under way for as long as it needs. Without the file (or with a
// malformed one) files go out at once.
struct Pace {
  std::size_t chunk_bytes = 0;
  std::chrono::milliseconds delay{0};
  std::optional<std::filesystem::path> hold_until;
};

void wait_for_file(const std::filesystem::path& file) {
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::minutes(2);
  std::error_code error;
  while (!std::filesystem::exists(file, error) && std::chrono::steady_clock::now() < give_up) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

std::optional<Pace> read_pace(const std::filesystem::path& data_dir) {
  auto text = read_data_file(data_dir / "patch-file-pace.json");
  if (!text) return std::nullopt;
  auto json = nlohmann::json::parse(*text, nullptr, false);
  if (!json.is_object() || !json["chunkBytes"].is_number_unsigned() ||
      !json["delayMs"].is_number_unsigned() || json["chunkBytes"].get<std::size_t>() == 0) {
    return std::nullopt;
  }
  Pace pace{json["chunkBytes"].get<std::size_t>(),
            std::chrono::milliseconds(json["delayMs"].get<unsigned>()), std::nullopt};
  const auto hold = json.find("holdUntil");
  if (hold != json.end()) {
    const std::filesystem::path name = hold->is_string() ? hold->get<std::string>() : "";
    if (name.empty() || name != name.filename()) return std::nullopt;
    pace.hold_until = data_dir / name;
  }
  return pace;
}

void answer_paced(httplib::Response& response, std::string bytes, Pace pace) {
  auto body = std::make_shared<std::string>(std::move(bytes));
  response.set_content_provider(
      body->size(), "application/zstd",
      [body, pace](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
        if (offset > 0 && pace.hold_until) wait_for_file(*pace.hold_until);
        std::this_thread::sleep_for(pace.delay);
        return sink.write(body->data() + offset, std::min(length, pace.chunk_bytes));
      });
}

}  // namespace

void install_patch_file_routes(SiteRoutes& routes) {
  auto files = std::make_shared<std::map<std::string, std::string>>();
  std::error_code error;
  const auto folder = routes.data_dir() / kPatchFilesFolder;
  for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
    if (!entry.is_regular_file()) continue;
    if (auto content = read_data_file(entry.path())) {
      (*files)[entry.path().filename().string()] = compress_patch_file(*content);
    }
  }

  const std::optional<Pace> pace = read_pace(routes.data_dir());
  routes.get(std::string(kPatchFilesPath) + "(.+)",
             [files, pace](const httplib::Request& request, httplib::Response& response) {
               auto found = files->find(request.matches[1].str());
               if (found == files->end()) {
                 response.status = 404;
                 response.set_content("no such patch file", "text/plain");
                 return;
               }
               response.status = 200;
               if (pace) {
                 answer_paced(response, found->second, *pace);
               } else {
                 response.set_content(found->second, "application/zstd");
               }
             });
}

}  // namespace launcher::test_site
