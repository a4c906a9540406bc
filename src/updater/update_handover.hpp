// What the launcher last handed to the updater, kept in its update folder. A launcher that the
// updater restarted and that still reports an older version would otherwise install the same
// package again at every start, without end.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "lib/result.hpp"

namespace launcher {

inline constexpr std::string_view kHandoverRecordName = "update-handover";

// Records, beside `package`, that the package of `version` goes to the updater now (a checked
// record, put in place by rename, never written through a link). Fails with the operating
// system's text.
Result<void> record_handover(const std::filesystem::path& package, std::string_view version);

// Reads the record in `update_folder`, and removes it when it is whole: the version the updater
// installed, or nothing when there is no record, when the package it names is still there (the
// updater removes a package only once it is installed), or when the record cannot be trusted (not
// a plain file, too large, damaged, no semantic version or plain file name in it; such a record
// stays and is ignored).
std::optional<std::string> take_installed_version(const std::filesystem::path& update_folder);

// Run at start: a launcher that reports the version last handed to the updater (`own_version`)
// is what that update was to bring, so the record of application `identifier` goes; any other
// record stays for the next install to judge. Creates nothing; errors leave the record as it is.
void settle_handover_at_start(std::string_view identifier, std::string_view own_version);

}  // namespace launcher
