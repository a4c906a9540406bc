// make-demo-site DATA_DIR CLIENT_DIR ORIGIN: writes a sample game client at patch level 0 and a
// site data folder for `test-site` that lists it, publishes a patch to level 2, news, client
// arguments, and an update manifest of the launcher's own version. The local demo serves it.
#include <curl/curl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "game/client_archive.hpp"
#include "game/data_index.hpp"
#include "game/launcher_client_manifest.hpp"
#include "game/launcher_patch_list.hpp"
#include "game/sha256_digest.hpp"
#include "http/curl_handles.hpp"
#include "models/record.hpp"
#include "patch_files.hpp"

namespace {

namespace fs = std::filesystem;
using namespace launcher;

constexpr const char* kSlug = "grey-hollows";

constexpr const char* kUsage =
    "usage: make-demo-site DATA_DIR CLIENT_DIR ORIGIN\n"
    "       make-demo-site --help\n"
    "Writes a sample game client at patch level 0 into CLIENT_DIR and, into DATA_DIR, a site for\n"
    "test-site that lists it and publishes a patch to level 2, news, client arguments and an\n"
    "update manifest. ORIGIN is the address the site will be served at (http or https, a host,\n"
    "an optional port, no path), as in http://127.0.0.1:8765: the patch and update addresses\n"
    "name it. CLIENT_DIR must not hold a client yet (no data.000).\n"
    "Exit codes: 0 written, 1 CLIENT_DIR already holds a client or a folder or file could not be\n"
    "written (every folder is checked before anything is written),\n"
    "2 usage.\n";

int usage_error(const std::string& reason) {
  std::fprintf(stderr, "make-demo-site: %s\n%s", reason.c_str(), kUsage);
  return 2;
}

// An origin: an http or https scheme, a host and an optional port; no user, path, query or
// fragment, since the site's paths are appended to it.
bool is_origin(const std::string& text) {
  curl::Url url(curl_url());
  if (!url || curl_url_set(url.get(), CURLUPART_URL, text.c_str(), 0) != CURLUE_OK) return false;
  auto part = [&](CURLUPart which) {
    char* value = nullptr;
    if (curl_url_get(url.get(), which, &value, 0) != CURLUE_OK) return std::optional<std::string>();
    std::optional<std::string> copy(value);
    curl_free(value);
    return copy;
  };
  const auto scheme = part(CURLUPART_SCHEME);
  return (scheme == "http" || scheme == "https") && part(CURLUPART_HOST) && !part(CURLUPART_USER) &&
         part(CURLUPART_PATH) == "/" && !part(CURLUPART_QUERY) && !part(CURLUPART_FRAGMENT) &&
         !text.ends_with('/');
}

struct PatchContent {
  std::string file_key;
  std::string target_entry;
  std::string content;
};

// Why nothing could be written into `folder`, or nothing when it or, for a folder still to be
// made, the nearest folder above it is a folder this process may write into.
std::optional<std::string> unwritable(const fs::path& folder) {
  fs::path existing = folder;
  std::error_code error;
  while (!fs::exists(fs::status(existing, error))) {
    // A file on the way reads as "not a directory": the walk up then finds it.
    if (error && error != std::errc::no_such_file_or_directory &&
        error != std::errc::not_a_directory) {
      return error.message();
    }
    fs::path above = existing.parent_path();
    if (above.empty()) above = ".";
    if (above == existing) return existing.string() + " is not there";
    existing = above;
  }
  if (!fs::is_directory(existing, error)) return existing.string() + " is not a folder";
  if (::access(existing.c_str(), W_OK | X_OK) != 0) {
    return existing.string() + ": " + std::generic_category().message(errno);
  }
  return std::nullopt;
}

bool write_text(const fs::path& path, const std::string& text) {
  std::error_code error;
  fs::create_directories(path.parent_path(), error);
  if (error) return false;
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  return static_cast<bool>(out);
}

std::string repeated(const std::string& line, int times) {
  std::string text;
  for (int i = 0; i < times; ++i) text += line + " " + std::to_string(i) + "\n";
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && (std::string(argv[1]) == "--help" || std::string(argv[1]) == "-h")) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (argc != 4) return usage_error("expected DATA_DIR, CLIENT_DIR and ORIGIN");
  const fs::path data = argv[1];
  const fs::path client = argv[2];
  const std::string base_url = argv[3];
  if (!is_origin(base_url)) {
    return usage_error("ORIGIN " + base_url + " is not an http or https origin");
  }
  // The client is written over in place; a player's real client must never be.
  std::error_code error;
  if (fs::exists(fs::symlink_status(client / kDataIndexFileName, error))) {
    std::fprintf(stderr, "make-demo-site: %s already holds a game client; choose an empty folder\n",
                 client.c_str());
    return 1;
  }

  // Every folder is checked before anything is written: a run that fails half-way would leave a
  // client behind, for which the corrected run would be refused.
  for (const fs::path& folder : {client, data / test_site::kPatchFilesFolder,
                                 data / "patches" / kSlug, data / "launcher" / "linux"}) {
    if (auto reason = unwritable(folder)) {
      std::fprintf(stderr, "make-demo-site: cannot write into %s: %s\n", folder.c_str(),
                   reason->c_str());
      return 1;
    }
  }

  auto written = write_game_client(
      client, {{"maps/hollow-gate.map", repeated("hollow gate terrain row", 4000)},
               {"maps/ember-fields.map", repeated("ember fields terrain row", 6000)},
               {"ui/title.dds", repeated("title art texel", 3000)},
               {"text/intro.txt", "Welcome to Grey Hollows.\n"}});
  if (!written) {
    std::fprintf(stderr, "make-demo-site: %s\n", written.error().c_str());
    return 1;
  }
  auto digest = sha256_file_hex(client / "RErudu.exe");
  if (!digest) {
    std::fprintf(stderr, "make-demo-site: %s\n", digest.error().c_str());
    return 1;
  }

  const std::vector<PatchContent> patch = {
      {"ember-fields-2", "maps/ember-fields.map", repeated("ember fields, rebuilt row", 9000)},
      {"ashen-road-2", "maps/ashen-road.map", repeated("ashen road terrain row", 7000)},
      {"intro-2", "text/intro.txt", "Welcome back to Grey Hollows. The ashen road is open.\n"}};
  std::vector<LauncherPatchFile> files;
  for (const auto& file : patch) {
    const std::string compressed = test_site::compress_patch_file(file.content);
    files.push_back({file.file_key, "data/" + file.target_entry, file.target_entry,
                     base_url + std::string(test_site::kPatchFilesPath) + file.file_key, "zstd",
                     file.content.size(), sha256_bytes_hex(file.content), compressed.size(),
                     sha256_bytes_hex(compressed)});
    write_text(data / test_site::kPatchFilesFolder / file.file_key, file.content);
  }

  const LauncherClientManifest clients{{{"grey-hollows", "Grey Hollows", kSlug, true, {*digest}}}};
  const nlohmann::json news = {{"items",
                                {{{"slug", "ashen-road-opens"},
                                  {"title", "The Ashen Road opens"},
                                  {"author", "Warden Tamsin"},
                                  {"age", "2 hours ago"}},
                                 {{"slug", "server-maintenance"},
                                  {"title", "Server maintenance on Thursday"},
                                  {"author", "Ops"},
                                  {"age", "1 day ago"}},
                                 {{"slug", "launcher-0-1-9"},
                                  {"title", "Launcher 0.1.9 released"},
                                  {"author", "Launcher team"},
                                  {"age", "3 days ago"}}}}};
  const nlohmann::json manifest = {{"version", "0.1.9"},
                                   {"url", base_url + "/launcher/linux/launcher-0.1.9.zip"},
                                   {"sha256", sha256_bytes_hex("")},
                                   {"notes", "You are running the current launcher."}};

  bool ok = write_text(data / "clients.json", to_json_value(clients).dump()) &&
            write_text(data / "patches" / kSlug / "0.json",
                       to_json_value(LauncherPatchList{kSlug, 1, 2, files}).dump()) &&
            write_text(data / "patches" / kSlug / "2.json",
                       to_json_value(LauncherPatchList{kSlug, 2, 2, {}}).dump()) &&
            write_text(data / "news.json", news.dump()) &&
            write_text(data / "client-args.json", R"(["/realm:127.0.0.1","/lang:en"])") &&
            write_text(data / "launcher" / "linux" / "version.json", manifest.dump());
  if (!ok) {
    std::fprintf(stderr, "make-demo-site: could not write %s\n", data.c_str());
    return 1;
  }
  std::printf("client %s\nsite data %s\n", client.c_str(), data.c_str());
  return 0;
}
