/*
 * Builds a game client folder from a list of entries and reads single entries back out of such a
 * folder. Writing gathers each entry's bytes into the pack its name selects, records the offset
 * and size, then stores the packs followed by the index. Reading goes the other way: index record,
 * pack, byte range. Both apply the same cipher step, chosen by name.
 */
#include "game/client_archive.hpp"

#include <array>
#include <span>

#include "game/binary_file.hpp"
#include "game/data_index.hpp"
#include "game/file_bytes.hpp"
#include "kxfile/file.hpp"
#include "kxfile/name.hpp"

namespace launcher {
namespace {

namespace fs = std::filesystem;

// Run as a shell script, this writes the working directory and its arguments, one per line, to
// files beside itself.
constexpr std::string_view kStandInExecutable =
    "#!/bin/sh\n"
    "here=\"$(dirname \"$0\")\"\n"
    "pwd -P > \"$here/RErudu.cwd\"\n"
    "printf '%s\\n' \"$@\" > \"$here/RErudu.args\"\n";

// Only ASCII letters are lowered, so other bytes of the name reach the lookup unchanged.
bool stored_plain(const std::string& name) {
  std::string lower = name;
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return kxfile::is_decrypted(lower);
}

// The writer and the reader make this same call, so the round trip relies on the cipher undoing
// itself.
void apply_entry_cipher(const std::string& name, std::string& content) {
  if (!stored_plain(name)) kxfile::cipher(std::span<char>(content.data(), content.size()));
}

Result<void> write_named(const fs::path& path, std::string_view bytes) {
  auto written = write_file_bytes(path, bytes);
  if (!written) return fail("Failed to write " + path.string() + ": " + written.error());
  return {};
}

}  // namespace

Result<void> write_game_client(const fs::path& folder, const std::vector<ClientEntry>& entries) {
  std::error_code error;
  fs::create_directories(folder, error);
  if (error) return fail("Failed to create " + folder.string() + ": " + error.message());

  // Indexed directly by pack number; slot 0 is not written out.
  std::array<std::string, 9> packs;
  std::vector<kxfile::IndexFile> records;
  for (const ClientEntry& entry : entries) {
    std::string& pack = packs[kxfile::get_file_no(entry.name)];
    std::string content = entry.content;
    apply_entry_cipher(entry.name, content);
    // The offset is the pack's length before this entry is appended, so the record must come
    // first: entries of 10 and 5 bytes in one pack get offsets 0 and 10.
    records.push_back(kxfile::IndexFile{entry.name, static_cast<std::uint32_t>(pack.size()),
                                        static_cast<std::uint32_t>(content.size()),
                                        static_cast<std::uint8_t>(entry.name.size())});
    pack += content;
  }
  // Encoding before the packs are written means a failure here leaves no pack files changed.
  auto index = encode_data_index(records);
  if (!index) return std::move(index).take_error();

  // A pack without entries is still written, as an empty file.
  for (std::uint8_t number = 1; number <= 8; ++number) {
    LAUNCHER_TRY(write_named(folder / pack_file_name(number), packs[number]));
  }
  LAUNCHER_TRY(
      write_named(folder / kDataIndexFileName,
                  std::string_view(reinterpret_cast<const char*>(index->data()), index->size())));
  const fs::path executable = folder / "RErudu.exe";
  // An executable already in the folder is kept as it is.
  if (!fs::exists(executable)) {
    LAUNCHER_TRY(write_named(executable, kStandInExecutable));
    fs::permissions(executable, fs::perms::owner_exec | fs::perms::group_exec,
                    fs::perm_options::add, error);
  }
  return {};
}

Result<std::string> read_client_entry(const fs::path& folder, const std::string& name) {
  auto records = read_data_index(folder);
  if (!records) return std::move(records).take_error();
  const kxfile::IndexFile* found = nullptr;
  for (const kxfile::IndexFile& record : *records) {
    // The loop runs on after a match, so the last of several records with the same name wins.
    if (record.name == name) found = &record;
  }
  if (!found) return fail("No entry named " + name + " in " + folder.string());

  const fs::path pack_path = folder / pack_file_name(kxfile::get_file_no(name));
  // The index's claim is checked against the pack before anything is allocated for it.
  std::error_code size_error;
  const std::uintmax_t pack_size = fs::file_size(pack_path, size_error);
  if (size_error) return fail("Failed to read " + pack_path.string() + ": " + size_error.message());
  // The sum is made in 64 bits: offset 4294967290 plus size 10 would wrap to 4 in 32 bits and pass
  // the check.
  if (std::uint64_t{found->offset} + found->size > pack_size) {
    return fail("Entry " + name + " runs past the end of " + pack_path.string());
  }
  BinaryFile pack;
  std::string content(found->size, '\0');
  std::size_t got = 0;
  std::error_code read_error = BinaryFile::open(pack_path, BinaryFile::Mode::read, pack);
  if (!read_error) read_error = pack.seek(found->offset);
  if (!read_error) read_error = pack.read(content.data(), content.size(), got);
  if (read_error) return fail("Failed to read " + pack_path.string() + ": " + read_error.message());
  // The pack may have shrunk since its size was taken, so a short read is checked as well.
  if (got != content.size())
    return fail("Entry " + name + " runs past the end of " + pack_path.string());
  apply_entry_cipher(name, content);
  return content;
}

}  // namespace launcher
