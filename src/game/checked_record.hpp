// The launcher's own recovery records in a client folder (the patch undo record, the repack
// journal) end in the line "sha256 {digest}", the SHA-256 of every byte before it. A record
// that a disk fault emptied, cut short or changed is so known as damaged before anything acts on
// it, and the settle then goes by the files it finds instead.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "game/file_ops.hpp"
#include "lib/result.hpp"

namespace launcher {

// Writes `body` with its digest line to "{path}.tmp", syncs it, renames it over `path` and syncs
// the folder: the name only ever holds a whole record. A failure removes the temporary file and
// gives the cause alone, for the caller's own sentence.
Result<void> write_checked_record(const std::filesystem::path& path, std::string_view body,
                                  FileOps& ops);

// "{path}.tmp", where write_checked_record prepares the record.
std::filesystem::path checked_record_temp_path(const std::filesystem::path& path);

struct CheckedRecord {
  std::string body;    // the text before the digest line; empty when damaged
  std::string damage;  // why the record cannot be trusted, e.g. "it is empty"; empty when whole
};

// Reads a record of at most `max_bytes`. Only a read that fails is an error; a record that fails
// its check comes back with `damage` set, as does anything but a plain file at the name (a link,
// whatever it points at, a pipe, a socket, a device or a folder), which is neither followed nor
// waited on.
Result<CheckedRecord> read_checked_record(const std::filesystem::path& path,
                                          std::uintmax_t max_bytes);

template <class Record>
struct TrustedRecord {
  std::optional<Record> record;  // absent when the record cannot be trusted
  std::string damage;            // then why, for a "... is damaged: {damage}" text
};

// Reads and checks a record, then `parse` (body -> optional Record) reads its body; a body that
// is no record of the kind ("a repack journal") counts as damage too.
template <class Record, class Parse>
Result<TrustedRecord<Record>> read_trusted_record(const std::filesystem::path& path,
                                                  std::uintmax_t max_bytes, std::string_view kind,
                                                  Parse&& parse) {
  auto checked = read_checked_record(path, max_bytes);
  if (!checked) return std::move(checked).take_error();
  TrustedRecord<Record> trusted{std::nullopt, std::move(checked->damage)};
  if (trusted.damage.empty()) {
    trusted.record = parse(checked->body);
    if (!trusted.record) trusted.damage = "its content is not " + std::string(kind);
  }
  return trusted;
}

}  // namespace launcher
