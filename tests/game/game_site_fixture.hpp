// A client folder, a site data folder and the local test site on 127.0.0.1, with a launcher
// state whose base address is the site. The staging folder lives in a cache folder of the
// test's own (XDG_CACHE_HOME), and the temporary folder is the test's too (TMPDIR). Write the data
// (patch files above all: they are compressed when the site starts) before start_site().
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "game/launcher_client_manifest.hpp"
#include "game/launcher_patch_list.hpp"
#include "game/patch_stage.hpp"
#include "game/sha256_digest.hpp"
#include "game/test_temp_folder.hpp"
#include "game/tests/file_helpers.hpp"
#include "game/tests/scoped_env.hpp"
#include "http/http_client.hpp"
#include "models/record.hpp"
#include "patch_files.hpp"
#include "state/launcher_state.hpp"
#include "support/recording_app.hpp"
#include "test_site.hpp"

namespace launcher::testing {

// write_file into a folder that may not exist yet.
inline void write_new_file(const std::filesystem::path& path, std::string_view content) {
  std::filesystem::create_directories(path.parent_path());
  write_file(path, content);
}

// A fault that answers `body` with `status` instead of the route's answer.
inline test_site::Fault answer_with(int status, std::string body,
                                    std::string content_type = "application/json") {
  test_site::Fault fault;
  fault.status = status;
  fault.body = std::move(body);
  fault.content_type = std::move(content_type);
  return fault;
}

// A state like the launcher's own: cookie store on and its User-Agent.
inline std::unique_ptr<LauncherState> make_state(std::string base_url, TransferLimits limits = {}) {
  auto client = HttpClient::create({true, "launcher/0.1.8", limits});
  return std::make_unique<LauncherState>(std::move(base_url), std::move(*client),
                                         PersistedCookies{}, std::nullopt);
}

class GameSiteTest : public ::testing::Test {
 protected:
  void TearDown() override {
    state_.reset();  // closes the client's kept-alive connections, which the server waits for
    if (site_) site_->stop();
  }

  void start_site() {
    site_ = std::make_unique<test_site::TestSite>(data_.path());
    ASSERT_TRUE(site_->start());
    state_ = make_state(site_->base_url());
  }
  LauncherState& state() { return *state_; }

  // A patch file the site will serve at /patch-files/<name>.
  void add_patch_file(const std::string& name, std::string_view content) {
    write_new_file(data_.path() / test_site::kPatchFilesFolder / name, content);
  }

  // The list entry that describes `name` exactly as the site serves it (call after start_site).
  LauncherPatchFile patch_entry(const std::string& name, std::string_view content,
                                std::string target_entry) {
    std::string compressed = test_site::compress_patch_file(content);
    return LauncherPatchFile{name,
                             "data/" + target_entry,
                             target_entry,
                             site_->base_url() + std::string(test_site::kPatchFilesPath) + name,
                             "zstd",
                             content.size(),
                             sha256_bytes_hex(content),
                             compressed.size(),
                             sha256_bytes_hex(compressed)};
  }

  void publish_clients(const std::vector<LauncherClientVersion>& clients) {
    write_new_file(data_.path() / "clients.json",
                   to_json_value(LauncherClientManifest{clients}).dump());
  }

  void publish_patch_list(const std::string& slug, std::uint32_t level,
                          const LauncherPatchList& list) {
    write_new_file(data_.path() / "patches" / slug / (std::to_string(level) + ".json"),
                   to_json_value(list).dump());
  }

  // Writes "RErudu.exe" into the client folder and answers its digest.
  std::string write_executable(std::string_view content) {
    write_new_file(client_.path() / "RErudu.exe", content);
    return sha256_bytes_hex(content);
  }

  std::filesystem::path stage_dir(std::uint32_t level) const {
    return game_patch_stage_dir(client_.path(), level);
  }

  std::vector<std::string> requested_paths() const {
    std::vector<std::string> paths;
    for (const auto& request : site_->requests()) paths.push_back(request.path);
    return paths;
  }

  TempFolder temp_;
  TempFolder data_;
  TempFolder client_;
  std::unique_ptr<test_site::TestSite> site_;
  std::shared_ptr<LauncherState> state_;
  RecordingApp app_;
  ScopedEnv tmpdir_{"TMPDIR", temp_.path().string()};
  ScopedEnv cache_home_{"XDG_CACHE_HOME", (temp_.path() / "cache").string()};
};

}  // namespace launcher::testing
