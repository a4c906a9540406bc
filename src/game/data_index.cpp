/*
 * Reads and writes the client's index "data.000" and makes record names fit to show as text.
 * Reading loads the whole file and has kxfile parse it. Writing appends the records to one buffer,
 * enciphers it and stores it as a temporary file in the client folder; the index itself is not
 * replaced here, and the caller gets the temporary's path. entry_hash_string yields valid UTF-8
 * but loses malformed bytes, so its result cannot stand in for the record's name.
 */
#include "game/data_index.hpp"

#include <cstdio>
#include <span>

#include "game/file_bytes.hpp"

namespace launcher {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kReplacementCharacter = "\xEF\xBF\xBD";

// How many continuation bytes a UTF-8 lead byte needs and the range of the first one (the
// later ones are always 0x80 to 0xBF); zero continuation bytes marks an invalid lead.
struct LeadByte {
  int continuation_bytes;
  unsigned char first_low;
  unsigned char first_high;
};

// ASCII does not reach this function. What falls through to the last line is 0x80 to 0xBF
// (continuation bytes without a lead), 0xC0 and 0xC1 (overlong forms) and 0xF5 upwards (beyond
// U+10FFFF).
LeadByte classify_lead(unsigned char lead) {
  if (lead >= 0xC2 && lead <= 0xDF) return {1, 0x80, 0xBF};
  // A first byte below 0xA0 would be an overlong form of a code point under U+0800.
  if (lead == 0xE0) return {2, 0xA0, 0xBF};
  // Above 0x9F lie the surrogates U+D800 to U+DFFF, which UTF-8 does not allow. This test must
  // stay ahead of the next one, whose range includes 0xED.
  if (lead == 0xED) return {2, 0x80, 0x9F};
  if (lead >= 0xE1 && lead <= 0xEF) return {2, 0x80, 0xBF};
  // Below 0x90 the sequence would be an overlong form of a code point under U+10000; for 0xF4, a
  // first byte above 0x8F would pass U+10FFFF.
  if (lead == 0xF0) return {3, 0x90, 0xBF};
  if (lead >= 0xF1 && lead <= 0xF3) return {3, 0x80, 0xBF};
  if (lead == 0xF4) return {3, 0x80, 0x8F};
  return {0, 0, 0};
}

}  // namespace

std::string pack_file_name(std::uint8_t pack_number) {
  // Pack 3 gives "data.003". The largest number, 255, still has three digits, so the text and its
  // end mark always fit.
  char name[16];
  std::snprintf(name, sizeof name, "data.%03u", static_cast<unsigned>(pack_number));
  return name;
}

Result<std::vector<kxfile::IndexFile>> read_data_index(const fs::path& client_folder) {
  return read_data_index_file(client_folder / kDataIndexFileName);
}

Result<std::vector<kxfile::IndexFile>> read_data_index_file(const fs::path& path) {
  auto bytes = read_file_bytes(path);
  if (!bytes) return fail("Failed to read " + path.string() + ": " + bytes.error());
  auto records = kxfile::parse_index(
      std::span<std::uint8_t>(reinterpret_cast<std::uint8_t*>(bytes->data()), bytes->size()));
  if (!records) {
    return fail("Failed to parse " + path.string() + ": " +
                std::string(kxfile::error_text(records.error())));
  }
  return std::move(records).value();
}

Result<std::vector<std::uint8_t>> encode_data_index(const std::vector<kxfile::IndexFile>& records) {
  // A first pass adds up the encoded size, so the buffer is allocated once.
  std::size_t length = 0;
  for (const kxfile::IndexFile& record : records) {
    length += kxfile::kIndexRecordFixedLength + record.name.size();
  }
  std::vector<std::uint8_t> bytes;
  bytes.reserve(length);
  for (const kxfile::IndexFile& record : records) {
    // One name that is too long fails the whole index, and write_data_index_temp then returns
    // before it touches a file.
    if (!kxfile::append_index_record(bytes, record)) {
      return fail("data.000 entry hash is too long: " + std::to_string(record.name.size()) +
                  " bytes");
    }
  }
  // Runs once over the finished buffer, in place, so every record must have been appended in plain
  // form by now.
  kxfile::cipher(std::span<std::uint8_t>(bytes));
  return bytes;
}

fs::path data_index_temp_path(const fs::path& client_folder) {
  return client_folder / (std::string(kDataIndexFileName) + ".patch.tmp");
}

Result<fs::path> write_data_index_temp(const fs::path& client_folder,
                                       const std::vector<kxfile::IndexFile>& records) {
  auto bytes = encode_data_index(records);
  if (!bytes) return std::move(bytes).take_error();
  const fs::path temp = data_index_temp_path(client_folder);
  auto written = write_new_file_synced(
      temp, std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
  if (!written) {
    return fail("Failed to write temporary data.000 " + temp.string() + ": " + written.error());
  }
  return temp;
}

std::string entry_hash_string(const kxfile::IndexFile& record) {
  const std::string& name = record.name;
  std::string text;
  // Only a first guess: a single bad byte becomes a replacement character of three bytes, so the
  // text can outgrow the name.
  text.reserve(name.size());
  std::size_t i = 0;
  while (i < name.size()) {
    const auto lead = static_cast<unsigned char>(name[i]);
    if (lead < 0x80) {
      text.push_back(name[i++]);
      continue;
    }
    const LeadByte kind = classify_lead(lead);
    std::size_t end = i + 1;
    // An invalid lead starts out incomplete, skips the loop and is replaced alone.
    bool complete = kind.continuation_bytes > 0;
    unsigned char low = kind.first_low;
    unsigned char high = kind.first_high;
    // For the bytes E2 82 41, 82 is accepted and 41 is not, so `end` stops at 41: the result is
    // one replacement character, then "A". A name that ends after E2 82 gives one replacement
    // character as well.
    for (int k = 0; complete && k < kind.continuation_bytes; ++k) {
      const auto next = end < name.size() ? static_cast<unsigned char>(name[end]) : 0;
      if (end >= name.size() || next < low || next > high) {
        complete = false;
        break;
      }
      ++end;
      low = 0x80;
      high = 0xBF;
    }
    // An incomplete sequence is replaced as one unit: the lead and the continuation bytes
    // that were valid so far.
    text.append(complete ? std::string_view(name).substr(i, end - i) : kReplacementCharacter);
    // The byte that broke a sequence is not skipped but looked at afresh as a possible lead. `end`
    // is at least i + 1, so each round moves forward.
    i = end;
  }
  return text;
}

}  // namespace launcher
