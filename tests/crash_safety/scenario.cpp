/*
 * Generates the old client, the patch that changes it and the data the test site serves.
 * write_scenario comes first and also records the contents expected after the patch;
 * publish_patch_lists follows once the site is listening, because the lists carry its base URL.
 * Both take the changes from the same Scenario, so the lists describe the files written earlier.
 */
#include "scenario.hpp"

#include <algorithm>
#include <fstream>
#include <random>
#include <vector>

#include "game/client_archive.hpp"
#include "game/launcher_client_manifest.hpp"
#include "game/launcher_patch_list.hpp"
#include "game/local_patch_manifest.hpp"
#include "game/sha256_digest.hpp"
#include "kxfile/name.hpp"
#include "models/record.hpp"
#include "patch_files.hpp"

namespace crash_safety {
namespace {

namespace fs = std::filesystem;
using launcher::fail;
using launcher::Result;

// Must be enough for the names to fall into four packs, or patch_changes makes fewer than four
// changes to existing entries.
constexpr int kEntryCount = 40;
constexpr const char* kSlug = "main";

Result<void> write_text(const fs::path& path, std::string_view bytes) {
  std::error_code ignored;
  fs::create_directories(path.parent_path(), ignored);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // Closing flushes the buffer, so a write that fails only then is still caught by the check
  // below.
  out.close();
  if (!out) return fail("Failed to write " + path.string());
  return {};
}

std::string bytes_of(std::mt19937& random, std::size_t size) {
  std::string bytes(size, '\0');
  for (char& byte : bytes) byte = static_cast<char>(random() & 0xff);
  return bytes;
}

// The files of the patch: the first entries of four different packs change (two grow, one
// shrinks, one keeps its size), and one entry is new.
std::vector<PatchChange> patch_changes(const std::vector<launcher::ClientEntry>& entries,
                                       std::mt19937& random) {
  std::vector<PatchChange> changes;
  std::vector<std::uint8_t> packs;
  const double resize[] = {1.5, 2.0, 0.5, 1.0};
  for (const auto& entry : entries) {
    const std::uint8_t pack = kxfile::get_file_no(entry.name);
    if (std::find(packs.begin(), packs.end(), pack) != packs.end()) continue;
    // The number of packs seen so far picks the factor: the second pack's entry, at 10000 bytes,
    // gets 2.0 and becomes 20000 random bytes. The break below keeps this index inside the array.
    const auto size = static_cast<std::size_t>(entry.content.size() * resize[packs.size()]);
    packs.push_back(pack);
    changes.push_back({"p5-" + std::to_string(changes.size()), entry.name, bytes_of(random, size)});
    if (packs.size() == std::size(resize)) break;
  }
  changes.push_back({"p5-new", "maps/new-zone.map", bytes_of(random, 24000)});
  return changes;
}

}  // namespace

Result<Scenario> write_scenario(const fs::path& client_folder, const fs::path& site_data) {
  // A fixed seed keeps the client and patch the same from run to run, whatever the seed of the
  // kill points. Adding or moving a draw changes all content generated after it.
  std::mt19937 random(20240611);
  std::vector<launcher::ClientEntry> entries;
  for (int n = 0; n < kEntryCount; ++n) {
    entries.push_back(
        {"maps/zone" + std::to_string(n) + ".map", bytes_of(random, 2000 + random() % 30000)});
  }
  LAUNCHER_TRY(launcher::write_game_client(client_folder, entries));
  auto record = launcher::LocalPatchManifest::clean(kVersionKey);
  // Level 3 must agree with the applied patches and with the list published as 3.json, which
  // starts at patch 4.
  record.patch_version = 3;
  record.applied_patches = {1, 2, 3};
  auto temp = launcher::write_local_patch_manifest_temp(client_folder, record);
  if (!temp) return std::move(temp).take_error();
  fs::rename(*temp, client_folder / launcher::kLocalPatchManifestFileName);

  // The digest is read from disk, so the client must already be written.
  auto digest = launcher::sha256_file_hex(client_folder / "RErudu.exe");
  if (!digest) return std::move(digest).take_error();
  launcher::LauncherClientManifest clients{
      {{kVersionKey, "Grey Hollows", kSlug, false, {*digest}}}};
  LAUNCHER_TRY(write_text(site_data / "clients.json", launcher::to_json_value(clients).dump()));

  Scenario scenario{client_folder, {}, patch_changes(entries, random)};
  // Starts from the old contents and lays the changes over them, so untouched entries are expected
  // unchanged and the new map is added.
  for (const auto& entry : entries) scenario.patched[entry.name] = entry.content;
  for (const auto& change : scenario.changes) {
    LAUNCHER_TRY(write_text(site_data / launcher::test_site::kPatchFilesFolder / change.file_key,
                            change.content));
    scenario.patched[change.target_entry] = change.content;
  }
  return scenario;
}

Result<void> publish_patch_lists(const Scenario& scenario, const fs::path& site_data,
                                 const std::string& base_url) {
  launcher::LauncherPatchList to_five{kSlug, 4, kTargetLevel, {}};
  for (const auto& change : scenario.changes) {
    // The stored file is uncompressed, so what the site sends must equal this output byte for byte
    // to match the size and hash listed.
    const std::string compressed = launcher::test_site::compress_patch_file(change.content);
    to_five.files.push_back(
        {change.file_key, "data/" + change.target_entry, change.target_entry,
         base_url + std::string(launcher::test_site::kPatchFilesPath) + change.file_key, "zstd",
         change.content.size(), launcher::sha256_bytes_hex(change.content), compressed.size(),
         launcher::sha256_bytes_hex(compressed)});
  }
  const fs::path lists = site_data / "patches" / kSlug;
  LAUNCHER_TRY(write_text(lists / "3.json", launcher::to_json_value(to_five).dump()));
  // An empty list for a client already at the target; the file name has to follow kTargetLevel.
  const launcher::LauncherPatchList none{kSlug, kTargetLevel, kTargetLevel, {}};
  return write_text(lists / "5.json", launcher::to_json_value(none).dump());
}

}  // namespace crash_safety
