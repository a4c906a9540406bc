// What the launcher last handed to the updater, and why the updater could not install it, kept in
// the launcher's update folder. A launcher that the updater restarted and that still reports an
// older version would otherwise install the same package again at every start, without end.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "lib/result.hpp"

namespace launcher {

inline constexpr std::string_view kHandoverRecordName = "update-handover";
inline constexpr std::string_view kFailureRecordName = "update-failure";

// How much of the reason an update failed the failure record keeps.
inline constexpr std::size_t kFailureReasonBytes = 1000;

// Records, beside `package`, that the package of `version` goes to the updater now (a checked
// record, put in place by rename, never written through a link). Fails with the operating
// system's text.
Result<void> record_handover(const std::filesystem::path& package, std::string_view version);

struct EndedHandover {
  std::string version;  // the version handed over
  bool installed;       // the updater removed the package, which it does once it is installed
};

// For a launcher that holds the install folder's update lock, so that no updater of its install
// runs: reads the handover record in `update_folder` and removes it when it is whole, with the
// package it names when that is still there (a handover that did not come back: its updater was
// killed, or could not leave its reason). Nothing when there is no record or when it cannot be
// trusted (not a plain file, too large, damaged, no semantic version or plain file name in it;
// such a record stays and is ignored).
std::optional<EndedHandover> take_ended_handover(const std::filesystem::path& update_folder);

// Run by the updater when the install of `package` failed for good: only when the handover record
// beside the package is whole and names this very package (so the launcher made this handover),
// writes the failure record there with its version, the package's name and `reason` as one line
// (control characters replaced by blanks, cut to kFailureReasonBytes where no UTF-8 sequence is
// split). Answers whether it wrote; fails with the operating system's text.
Result<bool> record_update_failure(const std::filesystem::path& package, std::string_view reason);

struct UpdateFailure {
  std::string version;  // the version the failed install was to bring
  std::string package;  // the file name of its package in the update folder
  std::string reason;
};

// Reads the failure record in `update_folder` and removes it when it is whole: a player's later
// start tries the update again. Nothing when there is none or when it cannot be trusted (not a
// plain file, too large, damaged, not of the record's form); such a record is removed too where
// it is a plain file or a link of the user's own (a link itself, never followed), and any other
// kind stays and is ignored.
std::optional<UpdateFailure> take_update_failure(const std::filesystem::path& update_folder);

// take_update_failure in the update folder of application `identifier`, once the folder passes
// the checks of private_update_folder; the handover it ends goes too (its record, when that names
// the same package, and the package, which the updater keeps after a failure). Creates nothing;
// nothing when there is no record.
std::optional<UpdateFailure> take_update_failure_of(std::string_view identifier);

// Run at start, for application `identifier`: a launcher that reports the version last handed to
// the updater (`own_version`) is what that update was to bring, so the handover record goes; any
// other stays for the next install to judge. A whole failure record of a version not newer than
// `own_version` goes too: this launcher got that version some other way, and the old failure
// would only stop a later install; a failure record that cannot be trusted goes as
// take_update_failure removes one. Creates nothing; errors leave the records as they are.
void settle_handover_at_start(std::string_view identifier, std::string_view own_version);

}  // namespace launcher
