// A generated game client in a temporary folder, plus helpers to look at what is on disk.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "game/client_archive.hpp"
#include "game/client_folder_settle.hpp"
#include "game/data_index.hpp"
#include "game/test_temp_folder.hpp"
#include "game/tests/bounded_child.hpp"
#include "game/tests/file_helpers.hpp"
#include "kxfile/name.hpp"

namespace launcher::testing {

// The first name "{prefix}{n}" (n = 0, 1, ...) that selects pack `pack`.
inline std::string name_in_pack(std::uint8_t pack, const std::string& prefix) {
  for (int n = 0;; ++n) {
    std::string name = prefix + std::to_string(n);
    if (kxfile::get_file_no(name) == pack) return name;
  }
}

class ClientFixture : public ::testing::Test {
 protected:
  const std::filesystem::path& client() const { return client_.path(); }
  std::filesystem::path at(const std::string& name) const { return client_.path() / name; }

  void build_client(const std::vector<ClientEntry>& entries) {
    auto written = write_game_client(client(), entries);
    ASSERT_TRUE(written.ok()) << written.error();
  }

  std::vector<kxfile::IndexFile> index() const {
    auto records = read_data_index(client());
    EXPECT_TRUE(records.ok()) << records.error();
    return records ? *records : std::vector<kxfile::IndexFile>{};
  }

  std::string entry(const std::string& name) const {
    auto content = read_client_entry(client(), name);
    EXPECT_TRUE(content.ok()) << content.error();
    return content ? *content : std::string();
  }

  // Every file of the client folder and its bytes.
  std::map<std::string, std::string> snapshot() const {
    std::map<std::string, std::string> files;
    for (const auto& name : folder_names(client())) {
      if (std::filesystem::is_regular_file(at(name))) files[name] = read_file(at(name));
    }
    return files;
  }

  // Puts the folder back to what snapshot() gave, and nothing else.
  void restore(const std::map<std::string, std::string>& files) const {
    std::filesystem::remove_all(client());
    std::filesystem::create_directories(client());
    for (const auto& [name, bytes] : files) write_file(at(name), bytes);
  }

  // Settles the folder in a child process and answers the failure text, "" on success; nothing
  // when the settle did not end in time, as a pipe or an endless device could hold it.
  std::optional<std::string> settle_in_child() const {
    return answer_in_child(std::chrono::seconds(20), [&] {
      auto settled = settle_client_folder(client());
      return settled ? std::string() : settled.error();
    });
  }

  launcher::TempFolder client_;
};

}  // namespace launcher::testing
